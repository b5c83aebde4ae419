// Floating tooltips from three-line `data-tip` attributes, where the device can hover.
export function initTooltips({ doc = globalThis.document, win = globalThis.window, RL }) {
  if (!win.matchMedia?.('(hover: hover)').matches) return;
  const tip = doc.createElement('div');
  tip.className = 'vl-tip';
  tip.hidden = true;
  doc.body.append(tip);
  const hide = () => { tip.hidden = true; };
  doc.addEventListener('mouseover', (event) => {
    const el = event.target.closest?.('[data-tip]');
    if (!el) return;
    tip.textContent = RL.tipLine(el);
    tip.hidden = false;
    const r = el.getBoundingClientRect();
    const t = tip.getBoundingClientRect();
    let left = r.left + r.width / 2 - t.width / 2;
    left = Math.max(6, Math.min(left, win.innerWidth - t.width - 6));
    let top = r.bottom + 8;
    if (top + t.height > win.innerHeight - 6) top = r.top - 8 - t.height;
    tip.style.left = `${left}px`;
    tip.style.top = `${top}px`;
  });
  doc.addEventListener('mouseout', (event) => { if (event.target.closest?.('[data-tip]')) hide(); });
  doc.addEventListener('click', hide, true);
  doc.addEventListener('scroll', hide, true);
}
