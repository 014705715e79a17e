// WebKit keeps a scrollbar's width until the element is laid out afresh, so a
// switch of touch mode (which widens every scrollbar) rebuilds the scrollbars
// that are there: each scrolling element drops its overflow for one reflow.

function scrolls(el: HTMLElement): boolean {
  if (el.scrollHeight <= el.clientHeight && el.scrollWidth <= el.clientWidth) return false;
  const { overflowX, overflowY } = getComputedStyle(el);
  return /auto|scroll/.test(overflowX) || /auto|scroll/.test(overflowY);
}

export function refreshScrollbars(root: ParentNode = document): void {
  const elements = [...root.querySelectorAll<HTMLElement>("*")].filter(scrolls);
  for (const el of elements) {
    const { scrollLeft, scrollTop } = el;
    const overflow = el.style.overflow;
    el.style.overflow = "hidden";
    void el.offsetWidth;
    el.style.overflow = overflow;
    el.scrollLeft = scrollLeft;
    el.scrollTop = scrollTop;
  }
}
