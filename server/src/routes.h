/*
 * Declares the functions that add groups of HTTP routes to an App, which must outlive the article
 * handlers.
 */
#pragma once
#include "http_support.h"

namespace safhar {
void register_catalogue_routes(App& app);
void register_sync_routes(App& app);
void register_file_routes(App& app);
void register_auth_routes(App& app);
void register_list_routes(App& app);
void register_article_routes(App& app);
void register_profile_routes(App& app);
void register_misc_routes(App& app);
}
