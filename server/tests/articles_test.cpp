/*
 * Tests articles over HTTP, from draft through submission and publishing to deletion, along with
 * document uploads and account deletion. Each test gets its own server, filled from a small
 * manifest, and a signed-in writer whose token goes with a request unless the test passes another.
 * Publishing goes around the HTTP interface, through a tool that works on the server's database
 * while it runs.
 */
#include <gtest/gtest.h>

#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

// The directory is declared before the server, so it is destroyed after it: members go in reverse
// order.
class ServerArticles : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{}, write_small_manifest(dir_.path));
    token_ = sign_in(*server_, "writer@example.org")["token"];
  }
  // Leaving out the token sends the writer's, while an empty string replaces it and stands for a
  // visitor who is not signed in. Methods other than GET, POST and PUT go out as DELETE, and GET
  // and DELETE drop the body.
  httplib::Result call(const std::string& method, const std::string& path, const json& body = nullptr,
                       std::optional<std::string> token = std::nullopt) {
    auto c = server_->client();
    auto headers = bearer(token.value_or(token_));
    // A null body is sent as empty text, not as the JSON word null.
    std::string text = body.is_null() ? "" : body.dump();
    if (method == "GET") return c.Get(path, headers);
    if (method == "POST") return c.Post(path, headers, text, "application/json");
    if (method == "PUT") return c.Put(path, headers, text, "application/json");
    return c.Delete(path, headers);
  }
  // Publishing is an editor's decision; tests play the editor in the database.
  void publish(int id) {
    server_->run_tool({"publish-article", "--db", server_->db_path(), "--id", std::to_string(id)});
  }
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  std::string token_;
};

// The steps build on each other: the article must be submitted before it is published, and the
// edit is refused because it is published by then.
TEST_F(ServerArticles, DraftSubmitPublishLikeAndDelete) {
  json doc = {{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"attrs", {{"lang", "ar"}}}}}}};
  // The body travels as a string that holds JSON, not as a nested object. The blanks around the
  // title must be gone in the answer.
  auto created = call("POST", "/api/articles", {{"title", " مقالة "}, {"body", doc.dump()}, {"status", "draft"}});
  ASSERT_EQ(created->status, 201) << created->body;
  auto id = body_json(created)["article_id"].get<int>();
  auto path = "/api/articles/" + std::to_string(id);
  EXPECT_EQ(body_json(created)["title"], "مقالة");
  EXPECT_EQ(call("PUT", path, {{"category_id", 1}, {"language", "ar"}})->status, 200);
  EXPECT_EQ(call("PUT", path, {{"language", "fr"}})->status, 400);
  // Writers cannot publish by setting the status themselves; submitting has a route of its own.
  EXPECT_EQ(call("PUT", path, {{"status", "published"}})->status, 400);
  EXPECT_EQ(call("POST", path + "/submit")->status, 200);
  auto mine = body_json(call("GET", "/api/articles/mine?limit=100"))["articles"];
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["status"], "submitted");
  EXPECT_EQ(mine[0]["category_id"], 1);
  // Not yet public.
  EXPECT_EQ(call("GET", path, nullptr, "")->status, 404);
  EXPECT_EQ(body_json(call("GET", "/api/articles"))["total"], 0);

  publish(id);
  auto list = body_json(call("GET", "/api/articles?limit=20&offset=0&sort=views", nullptr, ""));
  ASSERT_EQ(list["total"], 1);
  // The expected name is the part before the @ in the address the fixture signed in with.
  EXPECT_EQ(list["articles"][0]["author_name"], "writer");
  auto detail = body_json(call("GET", path));
  EXPECT_EQ(detail["status"], "published");
  EXPECT_EQ(detail["user_liked"], false);
  // The list request and the refused read before publishing have not counted as views; this detail
  // request is the first that does.
  EXPECT_EQ(detail["view_count"], 1);
  auto liked = body_json(call("POST", path + "/like"));
  EXPECT_EQ(liked["liked"], true);
  EXPECT_EQ(liked["like_count"], 1);
  EXPECT_EQ(body_json(call("GET", path))["user_liked"], true);
  // Liking again takes the like back, so the route is a toggle and a repeated request is not
  // harmless.
  EXPECT_EQ(body_json(call("POST", path + "/like"))["liked"], false);
  EXPECT_EQ(call("POST", path + "/like", nullptr, "")->status, 401);
  // The same route accepted a change while this was a draft; a published article answers with a
  // conflict.
  EXPECT_EQ(call("PUT", path, {{"title", "x"}})->status, 409);

  auto author = body_json(call("GET", "/api/users/" + std::to_string(detail["author_user_id"].get<int>()) + "/profile"));
  EXPECT_EQ(author["display_name"], "writer");
  auto other = sign_in(*server_, "someone@example.org")["token"].get<std::string>();
  // Another user's delete gets 404, as if the article did not exist, and the owner's delete on the
  // next line shows that it still did.
  EXPECT_EQ(call("DELETE", path, nullptr, other)->status, 404);
  EXPECT_EQ(call("DELETE", path)->status, 200);
  EXPECT_EQ(call("GET", path)->status, 404);
}

// A published article is open to visitors, but its detail also says whether the reader liked it. A
// bad token therefore gets 401 instead of being treated as no token.
TEST_F(ServerArticles, ABadTokenIsRefusedWhereATokenChangesTheAnswer) {
  auto draft = body_json(call("POST", "/api/articles", {{"title", "Draft"}, {"body", "{}"}}))["article_id"].get<int>();
  auto published = body_json(call("POST", "/api/articles", {{"title", "Out"}, {"body", "{}"}}))["article_id"].get<int>();
  publish(published);
  // A token that was signed out is as dead as a forged one.
  auto c = server_->client();
  auto gone = sign_in(*server_, "gone@example.org")["token"].get<std::string>();
  ASSERT_EQ(c.Post("/api/users/logout", bearer(gone), "{}", "application/json")->status, 200);

  for (int id : {draft, published}) {
    auto path = "/api/articles/" + std::to_string(id);
    for (std::string bad : {std::string("forged"), gone}) {
      auto r = call("GET", path, nullptr, bad);
      EXPECT_EQ(r->status, 401) << path << " with " << bad;
      EXPECT_TRUE(body_json(r)["error"].is_string());
    }
    EXPECT_EQ(call("GET", path)->status, 200) << path;  // the writer's own token
  }
  // No token at all: only the published one exists.
  EXPECT_EQ(call("GET", "/api/articles/" + std::to_string(draft), nullptr, "")->status, 404);
  EXPECT_EQ(call("GET", "/api/articles/" + std::to_string(published), nullptr, "")->status, 200);
}

// The uploads share their content type and filler bytes, so the file name alone separates the
// accepted .docx from the refused .exe.
TEST_F(ServerArticles, UploadDocumentChecksSizeAndType) {
  auto c = server_->client();
  auto upload = [&](const std::string& name, std::size_t size) {
    httplib::MultipartFormDataItems form = {
        {"doc", std::string(size, 'x'), name, "application/octet-stream"},
        {"title", "عنوان", "", ""},
        {"author_name", "كاتب", "", ""},
        {"category_id", "2", "", ""},
        {"language", "ar", "", ""}};
    return c.Post("/api/articles/upload-doc", bearer(token_), form);
  };
  auto ok = upload("essay.docx", 1000);
  ASSERT_EQ(ok->status, 201) << ok->body;
  EXPECT_EQ(upload("essay.exe", 1000)->status, 400);
  // One byte over the limit: 15 * 1024 * 1024 is 15728640, and this sends 15728641.
  auto big = upload("big.pdf", 15 * 1024 * 1024 + 1);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(body_json(big)["error"], "File is larger than 15 MB");
  auto mine = body_json(call("GET", "/api/articles/mine"))["articles"];
  // The two refused uploads must leave no article behind. The accepted one is submitted at once,
  // without a draft stage.
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["status"], "submitted");
}

TEST_F(ServerArticles, ProfileUpdateAndAccountDeletion) {
  auto updated = call("PUT", "/api/users/profile", {{"display_name", "Writer One"}, {"bio", "Short bio"}});
  EXPECT_EQ(body_json(updated)["success"], true);
  EXPECT_EQ(body_json(updated)["user"]["bio"], "Short bio");
  auto refused = call("PUT", "/api/users/profile", {{"display_name", " "}, {"bio", nullptr}});
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(body_json(refused)["success"], false);

  auto id = body_json(call("POST", "/api/articles", {{"title", "Kept"}, {"body", "{}"}}))["article_id"].get<int>();
  publish(id);
  call("POST", "/api/articles", {{"title", "Draft"}, {"body", "{}"}});
  call("POST", "/api/lists/read-later/1/toggle");
  // Counts what the lines above made: one article published, one left as a draft, and one book
  // saved by the toggle, which also accounts for the one reading list.
  auto summary = body_json(call("GET", "/api/users/me/deletion-summary"));
  EXPECT_EQ(summary, (json{{"reading_lists", 1}, {"saved_books", 1}, {"in_progress_books", 0},
                           {"unpublished_articles", 1}, {"published_articles", 1}}));
  // Neither request says what to do with the articles; the one that succeeds does, and its
  // confirmation word may have blanks around it.
  EXPECT_EQ(call("POST", "/api/users/me/delete", {{"confirm_text", "delete me"}})->status, 400);
  EXPECT_EQ(call("POST", "/api/users/me/delete", {{"confirm_text", "DELETE"}})->status, 400);
  EXPECT_EQ(call("POST", "/api/users/me/delete", {{"confirm_text", " delete "}, {"articles_action", "keep"}})->status, 200);
  // The token dies with the account.
  EXPECT_EQ(call("GET", "/api/users/me")->status, 401);
  // With "keep", the published article stays under the display name set above, but no longer
  // points to a user.
  auto kept = body_json(call("GET", "/api/articles", nullptr, ""))["articles"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["author_name"], "Writer One");
  EXPECT_TRUE(kept[0]["author_user_id"].is_null());
}

}  // namespace
