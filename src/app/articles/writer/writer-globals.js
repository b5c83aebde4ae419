// Publishes the writer and "My Articles" under the names the router, markup
// and layers call them by, and binds their buttons once.
import { deleteMyArticle, editMyArticle, filterMyDrafts, installMyArticlesControls, loadMyArticles, loadMyDraftsScreen } from './my-articles.js';
import { closeUploadArticleModal, showUploadArticleModal, submitUploadArticle } from './upload-article.js';
import { closePublishModal, confirmSubmitArticle, saveArticleDraft, submitArticleForReview, submitExistingArticle } from './writer-save.js';
import { hideArticleWriter, installUnsavedGuard, showArticleWriter } from './writer-session.js';

const on = (doc, id, handler) => doc.getElementById(id)?.addEventListener('click', handler);

export function publishWriterGlobals(target = globalThis) {
  Object.assign(target, {
    showArticleWriter, hideArticleWriter, saveArticleDraft, submitArticleForReview, confirmSubmitArticle, closePublishModal,
    loadMyArticles, loadMyDraftsScreen, filterMyDrafts, editMyArticle, submitExistingArticle, deleteMyArticle,
    showUploadArticleModal, closeUploadArticleModal, submitUploadArticle,
    setArticleBlockLang: () => {},
  });
  const start = () => {
    const doc = target.document;
    on(doc, 'btn-write-article', () => showArticleWriter());
    on(doc, 'btn-my-drafts-write', () => showArticleWriter());
    on(doc, 'btn-my-drafts-upload', () => showUploadArticleModal());
    on(doc, 'btn-my-articles', () => target.showScreen?.('my-articles'));
    on(doc, 'article-writer-back', () => hideArticleWriter());
    on(doc, 'btn-save-draft', () => saveArticleDraft(false));
    on(doc, 'btn-submit-review', () => submitArticleForReview());
    on(doc, 'btn-confirm-publish', () => confirmSubmitArticle());
    for (const button of doc.querySelectorAll('[data-close="publish"]')) button.addEventListener('click', closePublishModal);
    for (const button of doc.querySelectorAll('[data-close="upload"]')) button.addEventListener('click', closeUploadArticleModal);
    doc.getElementById('upload-article-form')?.addEventListener('submit', submitUploadArticle);
    installMyArticlesControls();
    installUnsavedGuard(target);
  };
  if (target.document.readyState === 'loading') target.document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
}
