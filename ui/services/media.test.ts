// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../tests/fakes/bridge";
import { bodyReferences, extractMedia, openExternalUrl } from "./media";

const BASE = "https://example.org/news/story.html";

describe("extractMedia", () => {
  it.each([
    {
      name: "a relative image becomes absolute in the base's folder",
      html: '<img src="pics/a.png" alt="A">',
      base: BASE,
      items: [{ type: "image", url: "https://example.org/news/pics/a.png", alt: "A" }],
    },
    {
      name: "a fragment anchor becomes the page's own address with a base",
      html: '<a href="#part2">Part two</a>',
      base: BASE,
      items: [{ type: "link", url: `${BASE}#part2`, text: "Part two" }],
    },
    {
      name: "without a base the fragment anchor is dropped and the relative image stays",
      html: '<img src="pics/a.png"><a href="#part2">Part two</a>',
      base: null,
      items: [{ type: "image", url: "pics/a.png" }],
    },
    {
      name: "an src repeated as the first srcset candidate gives one image",
      html: '<img src="/a.png" srcset="/a.png 1x, /a@2x.png 2x" alt="">',
      base: BASE,
      items: [
        { type: "image", url: "https://example.org/a.png", alt: "" },
        { type: "image", url: "https://example.org/a@2x.png", alt: "" },
      ],
    },
    {
      name: "one address as image and as link gives two items, twice as link one",
      html: '<img src="https://x.org/f.jpg"><a href="https://x.org/f.jpg">f</a><a href="https://x.org/f.jpg">again</a>',
      base: null,
      items: [
        { type: "image", url: "https://x.org/f.jpg" },
        { type: "link", url: "https://x.org/f.jpg", text: "f" },
      ],
    },
    {
      name: "a capital PDF before a query is a document, pdf before a path segment a link",
      html: '<a href="/files/Report.PDF?v=2">Report</a><a href="/files/report.pdf/view"> </a>',
      base: BASE,
      items: [
        { type: "doc", url: "https://example.org/files/Report.PDF?v=2", text: "Report" },
        { type: "link", url: "https://example.org/files/report.pdf/view" },
      ],
    },
    {
      name: "a quoted background-image url counts, the background shorthand does not",
      html: `<div style="color: red; background-image : url( 'bg.jpg' )"></div><div style="background: url(other.jpg)"></div>`,
      base: BASE,
      items: [{ type: "image", url: "https://example.org/news/bg.jpg" }],
    },
    {
      name: "script addresses are never listed, with or without a base",
      html: '<a href="JavaScript:alert(1)">x</a><a href=" jAvAsCrIpT:void(0)">y</a><img src="/">',
      base: null,
      items: [],
    },
    {
      name: "script addresses are dropped with a base too",
      html: '<a href="JavaScript:alert(1)">x</a>',
      base: BASE,
      items: [],
    },
    {
      name: "candidates come in their fixed order: og:image, img, picture, style, video, audio, anchors",
      html: `<a href="/doc.docx">d</a><audio src="a.mp3"></audio>
        <video><source src="v.mp4"><source type="video/webm"><source src=""></video>
        <p style="background-image:url(s.png)"></p>
        <picture><source srcset="p1.webp 1x, #skip, p2.webp 2x"><img src="p.jpg"></picture>
        <meta property="og:image" content="/og.png">`,
      base: "https://h.org/",
      items: [
        { type: "image", url: "https://h.org/og.png" },
        { type: "image", url: "https://h.org/p.jpg" },
        { type: "image", url: "https://h.org/p1.webp" },
        { type: "image", url: "https://h.org/p2.webp" },
        { type: "image", url: "https://h.org/s.png" },
        { type: "video", url: "https://h.org/v.mp4" },
        { type: "audio", url: "https://h.org/a.mp3" },
        { type: "doc", url: "https://h.org/doc.docx", text: "d" },
      ],
    },
    {
      name: "an empty href resolves to the page itself with a base",
      html: '<a href="">self</a>',
      base: BASE,
      items: [{ type: "link", url: BASE, text: "self" }],
    },
  ])("$name", ({ html, base, items }) => {
    expect(extractMedia(html, base)).toEqual(items);
  });
});

describe("bodyReferences", () => {
  it("lists images first, then links, never an image again as a link", () => {
    expect(
      bodyReferences("See [the site](https://a.org) and ![](https://a.org/i.png) or ![cat](c.png)"),
    ).toEqual([
      { kind: "image", label: "", url: "https://a.org/i.png" },
      { kind: "image", label: "cat", url: "c.png" },
      { kind: "link", label: "the site", url: "https://a.org" },
    ]);
  });

  it("finds nothing in plain text or half references", () => {
    expect(bodyReferences("a [b] (c) [](d) ![x]")).toEqual([]);
  });
});

describe("openExternalUrl", () => {
  afterEach(() => vi.restoreAllMocks());

  it("asks the opener for the address", async () => {
    const bridge = installFakeBridge(null);
    bridge.handlers.set("plugin:opener|open_url", () => null);
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await openExternalUrl("https://a.org/x");
    expect(bridge.calls).toEqual([
      { cmd: "plugin:opener|open_url", args: { url: "https://a.org/x" } },
    ]);
    expect(open).not.toHaveBeenCalled();
  });

  it.each([
    { url: "pics/a.png", opened: true },
    { url: "JavaScript:alert(1)", opened: false },
    { url: " java\nscript:alert(1)", opened: false },
  ])("opens a refused $url in a new window unless it is a script", async ({ url, opened }) => {
    installFakeBridge(null).handlers.set("plugin:opener|open_url", () => {
      throw "url not allowed";
    });
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await expect(openExternalUrl(url)).resolves.toBeUndefined();
    expect(open.mock.calls).toEqual(opened ? [[url, "_blank"]] : []);
  });

  it("never fails towards its caller, not even when the new window fails", async () => {
    installFakeBridge(null);
    vi.spyOn(window, "open").mockImplementation(() => {
      throw new Error("blocked");
    });
    await expect(openExternalUrl("https://a.org")).resolves.toBeUndefined();
  });
});
