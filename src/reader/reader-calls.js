// The renderer's calls out, by name, to the reader objects that own them.
// A missing object or method is skipped; a failing one is logged, so one
// broken feature never stops a page from being drawn.
const ROUTES = {
  resetFitForNewDocument: ['Toolbar', 'resetFitForNewDocument'],
  onDocumentLoaded: ['Toolbar', 'onDocumentLoaded'],
  onPageSizesMeasured: ['Toolbar', 'onPageSizesMeasured'],
  onLayoutChanged: ['Toolbar', 'onLayoutChanged'],
  updateInfoTab: ['Toolbar', 'updateInfoTab'],
  onOutlineReady: ['Toolbar', 'onOutlineReady'],
  updatePageUI: ['Toolbar', 'updatePageUI'],
  getFitMode: ['Toolbar', 'getFitMode'],
  setFitMode: ['Toolbar', 'setFitMode'],
  sidebarDocumentLoaded: ['Sidebar', 'onDocumentLoaded'],
  onMetadata: ['Tabs', 'onMetadata'],
  onReadFailed: ['Tabs', 'onReadFailed'],
  extractToc: ['TocExtractor', 'extractToc'],
  applyCrop: ['Features', 'applyCrop'],
  renderPageAnnots: ['Annotations', 'renderPageAnnots'],
  dropPageAnnots: ['Annotations', 'dropPageAnnots'],
  goToPage: ['Toolbar', '_goToPage'],
  highlightPage: ['Sidebar', 'highlightPage'],
  renderOutline: ['Sidebar', 'renderOutline'],
  activateSidebarTab: ['Sidebar', 'activateTab'],
  renderBookmarks: ['Features', 'renderBookmarks'],
  renderNotes: ['Features', 'renderNotes'],
  documentProperties: ['Features', 'renderDocumentProperties'],
  annotationsLoaded: ['Annotations', 'onDocumentLoaded'],
  tabsLoaded: ['Tabs', 'onDocumentLoaded'],
  featuresLoaded: ['Features', 'onDocumentLoaded'],
  featuresPageChange: ['Features', 'onPageChange'],
  tabsPageChange: ['Tabs', 'onPageChange'],
  closeShelf: ['Shelf', 'close'],
  closeNoteDialog: ['Features', 'closeNoteDialog'],
  annotationToolActive: ['Annotations', 'isToolActive'],
  setAnnotationTool: ['Annotations', 'setTool'],
  closeAllTabs: ['Tabs', 'closeAll'],
  activeTabTitle: ['Tabs', 'activeTitle'],
};

export function callReader(name, ...args) {
  const [owner, method] = ROUTES[name] ?? [];
  const target = owner ? globalThis[owner] : undefined;
  if (typeof target?.[method] !== 'function') return undefined;
  try {
    return target[method](...args);
  } catch (error) {
    console.error(`vlereader: ${owner}.${method} failed:`, error);
    return undefined;
  }
}
