/*
 * Covers three string functions: choosing a content type from a path, building the content
 * security policy from the configured origins, and bringing those origins into a standard form.
 * The policy tests set origins that are already in that form.
 */
#include <gtest/gtest.h>

#include "content_security_policy.h"
#include "content_type.h"

namespace safhar {
namespace {

TEST(ContentTypes, MatchTheFileKinds) {
  // The extension matches regardless of case, as "x.TTF" shows, and an unknown one falls back to
  // application/octet-stream. In "/dir.v2/noext" the dot belongs to a directory, so there is no
  // extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/pdfjs/pdf.worker.min.mjs", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/locales/ar.json", "application/json; charset=utf-8"},
      {"/icon-192.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/vendor/inter-latin-400-normal.woff2", "font/woff2"},
      {"/fonts/x.TTF", "font/ttf"},
      {"/vendor/README.md", "text/plain; charset=utf-8"},
      {"/pdfjs-cmaps/Adobe-Japan1-UCS2.bcmap", "application/octet-stream"},
      {"/pdfjs-standard-fonts/FoxitSans.pfb", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(ContentSecurityPolicy, IsBuiltFromTheConfiguredOriginsWithoutNonces) {
  AppConfig config;
  config.server_origin = "https://library.example";
  config.cdn_origin = "https://cdn.example";
  const std::string csp = content_security_policy(config, "safhar-app://app");
  // The closing semicolon is part of the search text, so an additional source at the end of the
  // directive would fail the test.
  EXPECT_NE(csp.find("connect-src 'self' blob: ipc: safhar-app://app https://library.example https://cdn.example;"),
            std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'self' 'unsafe-inline' blob:;"), std::string::npos);
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("img-src 'self' data: blob: https:;"), std::string::npos) << "https origins need no extra entry";
  // Browsers ignore 'unsafe-inline' in a directive that also holds a nonce or hash, so adding
  // either would block inline scripts or styles.
  EXPECT_EQ(csp.find("nonce-"), std::string::npos);
  EXPECT_EQ(csp.find("sha256-"), std::string::npos);
  for (const char* directive : {"base-uri", "child-src", "default-src", "font-src", "frame-src", "worker-src"})
    EXPECT_NE(csp.find(directive), std::string::npos) << directive;
}

TEST(ContentSecurityPolicy, LoopbackDevelopmentServerMayServeImages) {
  AppConfig config;
  // The "https:" source does not cover a plain http origin, so this one must be listed by itself.
  // Both settings share it, yet it appears once.
  config.server_origin = config.cdn_origin = "http://127.0.0.1:8787";
  const std::string csp = content_security_policy(config, "safhar-app://app");
  EXPECT_NE(csp.find("img-src 'self' data: blob: https: http://127.0.0.1:8787;"), std::string::npos) << csp;
}

TEST(AppConfiguration, NormalisesOrigins) {
  // Scheme and host become lower case and trailing slashes go.
  EXPECT_EQ(normalise_origin("HTTPS://Library.Example//"), "https://library.example");
  EXPECT_EQ(normalise_origin("http://127.0.0.1:8787"), "http://127.0.0.1:8787");
  // An empty result means refusal, here for a missing scheme or host, another scheme, a path, or
  // user information.
  for (const char* bad : {"", "library.example", "ftp://x", "https://a/b", "https://user@a", "https://"})
    EXPECT_EQ(normalise_origin(bad), "") << bad;
}

}  // namespace
}  // namespace safhar
