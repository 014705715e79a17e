// @ts-check
// Injected only when the program is asked to print its first frame's time:
// hands the page's mark "first-session-shown" to native code as epoch
// milliseconds. Buffered, so a mark set before the observer exists is still seen.
new PerformanceObserver((list) => {
  for (const mark of list.getEntriesByName("first-session-shown"))
    window.webkit?.messageHandlers.tavroFirstFrame.postMessage(
      performance.timeOrigin + mark.startTime,
    );
}).observe({ type: "mark", buffered: true });
