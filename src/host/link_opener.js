// Link interception, added to every page before the page's own scripts. Links meant for a new
// window (target "_blank", or Ctrl/Shift held) with a web, mail or phone address are handed to the
// host, which opens them in the desktop's default handler; everything else stays with the web view.
(() => {
  const HANDED_OVER = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
    if (!link) return;
    const rawHref = link.href;
    const href = typeof rawHref === 'string' ? rawHref : rawHref && rawHref.baseVal;
    if (!href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!HANDED_OVER.includes(url.protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.openLink.postMessage(url.href);
  });
})();
