// Publishes the catalogue's entry points under the names markup handlers and
// other modules call them by.
import { catalogStore } from '../../storage/catalog-store.js';
import {
  displayAuthorName, displayCategoryName, displayTitle, expressWorkToPwa, formatDeathYear, deathYearOf,
} from './display-records.js';
import {
  catalogueStatus, installRefreshAfterSync, isReadableNow, offlineCatalogueNotice, runCatalogSync, startCatalogSync,
} from './catalog-sync.js';

export function publishCatalogGlobals(target = globalThis) {
  Object.assign(target, {
    catalogStore,
    expressWorkToPwa, displayTitle, displayAuthorName, displayCategoryName, formatDeathYear, deathYearOf,
    runCatalogSync, startCatalogSync, catalogueStatus, offlineCatalogueNotice, isReadableNow,
  });
}

export { installRefreshAfterSync };
