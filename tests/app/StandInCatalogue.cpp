/*
 * Answers the window tests' searches from a local HTTP server. A request to /onca/xml is logged,
 * held at the gate while holdAnswers is set, and then answered with ten items whose cover links
 * lead back to the /covers/ route here, which sends one and the same picture for any name.
 * StoresAt writes the settings that point the window at such a server.
 */
#include "app/StandInCatalogue.h"

#include "app/TestProgram.h"
#include "search/CatalogueText.h"
#include "search/StoreList.h"

namespace sleevit::test {
namespace {

Bytes CoverPicture() {
    const TempDir dir;
    MakeJpeg(dir / "cover.jpg", 500, 500);
    return ReadFileBytes(dir / "cover.jpg");
}

}  // namespace

StandInCatalogue::StandInCatalogue(TitleOf titleOf)
    : titleOf_(std::move(titleOf)), cover_(CoverPicture()), server_([this](httplib::Server& server) {
          server.Get("/onca/xml", [this](const httplib::Request& request, httplib::Response& response) {
              log_.Add(request);
              // A safety limit, so that a failing test cannot hold the server for ever.
              if (holdAnswers) answers.WaitAtMost(std::chrono::seconds(60));
              const std::string page = request.get_param_value("ItemPage");
              std::string items;
              // For page "2", item 3 is "Title 2.3" with the cover /covers/2-3.jpg. Adding 10
              // keeps the number's ending at two digits, 11 to 20; the same ten numbers come back
              // on every page.
              for (int i = 1; i <= 10; ++i) {
                  const std::string title =
                      titleOf_ ? titleOf_(page, i) : "Title " + page + "." + std::to_string(i);
                  const std::string cover =
                      server_.BaseUrl() + "/covers/" + page + "-" + std::to_string(i) + ".jpg";
                  items += Item(title, "40000000000" + std::to_string(10 + i), LargeImage(cover));
              }
              response.set_content(Answer(items), "text/xml");
          });
          server.Get(R"(/covers/.*)", [this](const httplib::Request&, httplib::Response& response) {
              response.set_content(std::string(cover_.begin(), cover_.end()), "image/jpeg");
          });
      }) {}

// Frees a handler still waiting at the gate, which could otherwise hold up the server's end for
// the rest of its 60 seconds. server_ is declared last and so goes first, while the members its
// handlers use still exist.
StandInCatalogue::~StandInCatalogue() { answers.Open(); }

std::string StoresAt(const std::string& baseUrl, int otherStore, const std::string& otherUrl) {
    // The first store is the chosen one, so that no search leaves this machine.
    std::string ini = "[Online]\nAmazonIndex=0\n";
    // The default of -1 matches no store, so every store then gets baseUrl.
    for (int store = 0; store < kStoreCount; ++store)
        ini += "Store" + std::to_string(store) + "=" + (store == otherStore ? otherUrl : baseUrl) + "\n";
    return ini;
}

}  // namespace sleevit::test
