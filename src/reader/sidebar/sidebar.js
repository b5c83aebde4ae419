// Sidebar: the five panes (pages, contents, bookmarks, notes, settings), the
// contents tree and the thumbnails. Bookmarks and notes are drawn by the
// reader's features when they are present (`Features.renderBookmarks`,
// `Features.renderNotes`).
import { drawOutlineTree, highlightOutlineEntry } from './outline-tree.js';
import { buildThumbnails } from './thumbnails.js';
import { resolveDestinationPage } from './destinations.js';

export const SIDEBAR_PANES = ['thumbnails', 'outline', 'bookmarks', 'notes', 'settings'];
const PHONE_WIDTH = 768;

export function createSidebar({ state, renderer, call, RL, doc = globalThis.document, win = globalThis.window }) {
  const el = (id) => doc.getElementById(id);
  const isPhone = () => (win.innerWidth ?? 1024) <= PHONE_WIDTH;
  let tree = null;
  let thumbs = null;
  let thumbsDoc = null;

  const sidebar = {
    activeTab: 'outline',

    init() {
      for (const button of doc.querySelectorAll('.vl-sidebar-tab')) {
        button.addEventListener('click', () => sidebar.activateTab(button.dataset.tab));
      }
      el('vl-sidebar-backdrop')?.addEventListener('click', () => state.closeSidebar());
      // A phone starts with the sidebar closed (not stored).
      if (isPhone()) state.closeSidebar();
      sidebar.renderOutline(state.outline);
    },

    /** A new document (or a tab shown again): its thumbnails are built when the pane is next shown. */
    onDocumentLoaded(pdfDoc) {
      thumbs?.disconnect();
      thumbs = null;
      thumbsDoc = null;
      el('thumbnail-container')?.replaceChildren();
      if (sidebar.activeTab === 'thumbnails') sidebar._showThumbnails(pdfDoc);
    },

    activateTab(name) {
      if (!SIDEBAR_PANES.includes(name)) return;
      sidebar.activeTab = name;
      for (const button of doc.querySelectorAll('.vl-sidebar-tab')) {
        const on = button.dataset.tab === name;
        button.classList.toggle('active', on);
        button.setAttribute('aria-selected', String(on));
      }
      for (const pane of SIDEBAR_PANES) {
        const section = el(`tab-${pane}`);
        if (section) section.hidden = pane !== name;
      }
      if (name === 'outline') sidebar.onOutlineTabShown();
      else if (name === 'thumbnails') sidebar._showThumbnails(state.pdfDocument);
      else if (name === 'bookmarks') call('renderBookmarks');
      else if (name === 'notes') call('renderNotes');
    },

    onOutlineTabShown() {
      if (state.outline?.length) sidebar.renderOutline(state.outline);
    },

    renderOutline(outline) {
      const container = el('outline-container');
      if (!container) return;
      tree?.cancel();
      tree = null;
      if (!Array.isArray(outline) || !outline.length) {
        const message = doc.createElement('p');
        message.id = 'vl-outline-empty';
        message.className = 'vl-empty';
        message.textContent = RL.t(state.outlinePending ? 'loadingOutline' : state.outlineNoTextLayer ? 'emptyOutlineScanned' : 'emptyOutline');
        container.replaceChildren(message);
        return;
      }
      const pdfDoc = state.pdfDocument;
      const drawing = drawOutlineTree(container, outline, {
        doc,
        pdfDoc,
        onPick: (link, dest) => sidebar._goToDestination(link, dest, pdfDoc),
        onResolved: () => { if (tree === drawing) sidebar.highlightPage(state.currentPage); },
      });
      tree = drawing;
      sidebar.highlightPage(state.currentPage);
      drawing.done.then(() => { if (tree === drawing) sidebar.highlightPage(state.currentPage); });
    },

    /** The current page in the thumbnails and the contents tree. */
    highlightPage(page) {
      thumbs?.highlight(page);
      if (tree) highlightOutlineEntry(tree.entries, page);
    },

    async _goToDestination(link, dest, pdfDoc) {
      for (const selected of el('outline-container')?.querySelectorAll('.treeItemLink.selected') ?? []) selected.classList.remove('selected');
      link.classList.add('selected');
      const page = await resolveDestinationPage(pdfDoc, dest);
      // A destination that does not resolve, or lies beyond the book, only marks its entry.
      if (!page || pdfDoc !== state.pdfDocument || page > state.totalPages) return;
      sidebar._jumpTo(page);
    },

    _jumpTo(page) {
      call('goToPage', page);
      if (isPhone()) state.closeSidebar();
    },

    _showThumbnails(pdfDoc) {
      const grid = el('thumbnail-container');
      if (!grid || !pdfDoc || thumbsDoc === pdfDoc) { thumbs?.highlight(state.currentPage); return; }
      thumbs?.disconnect();
      thumbsDoc = pdfDoc;
      thumbs = buildThumbnails(grid, pdfDoc, { doc, win, root: el('vl-sidebar'), onPick: (page) => sidebar._jumpTo(page) });
      thumbs.highlight(state.currentPage);
    },

    /** For tests: settles once the contents tree on screen is drawn and its destinations resolved. */
    outlineDrawn() { return tree?.done ?? Promise.resolve(); },

    /** For tests and the benchmark: pages whose thumbnails were drawn. */
    drawnThumbnails() { return thumbs ? [...thumbs.drawn].sort((a, b) => a - b) : []; },
  };
  return sidebar;
}
