// Publishes the articles screen under the names the router, markup and other
// screens call it by, and wires its list controls and card clicks once.
import {
  handleArticlesSearch, installArticlesListControls, loadArticles, loadCategoriesBar, loadMoreArticles, renderArticleSortPills,
} from './articles-list.js';
import { closeArticleReader, handleArticleHashRoute, openArticle, shareArticle, toggleArticleLike } from './article-reader.js';
import { loadEditorBundle } from './editor-bundle.js';
import { loadAuthorArticles, loadMoreAuthorArticles, openAuthorProfile, populateAuthorProfileScreen } from './author-profile.js';

/** A card opens its article; its author link opens the author instead. */
function onCardClick(event) {
  const author = event.target.closest?.('.card-author-link');
  if (author) { event.stopPropagation(); openAuthorProfile(author.dataset.authorId); return; }
  const card = event.target.closest?.('.medium-article-card');
  if (card) openArticle(card.dataset.articleId);
}

export function publishArticlesGlobals(target = globalThis) {
  Object.assign(target, {
    loadArticles, loadMoreArticles, handleArticlesSearch, loadCategoriesBar, renderArticleSortPills,
    openArticle, closeArticleReader, shareArticle, toggleArticleLike,
    openAuthorProfile, populateAuthorProfileScreen, loadAuthorArticles, loadMoreAuthorArticles, handleArticleHashRoute,
    loadEditorBundle,
  });
  const start = () => {
    const doc = target.document;
    renderArticleSortPills();
    installArticlesListControls();
    for (const id of ['articles-list', 'author-profile-content']) {
      const box = doc.getElementById(id);
      box?.addEventListener('click', onCardClick);
      box?.addEventListener('keydown', (event) => { if (event.key === 'Enter') onCardClick(event); });
    }
    target.addEventListener('hashchange', () => handleArticleHashRoute());
    handleArticleHashRoute();
    target.addEventListener('languagechange', () => { renderArticleSortPills(); });
  };
  if (target.document.readyState === 'loading') target.document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
}
