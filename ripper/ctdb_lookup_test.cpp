// The CUETools database lookup against a server on 127.0.0.1: an answer served, a 404, a refused
// connection, and nothing asked without the option; and an answer read from a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ripper/ctdb_lookup.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scratch_folder.h"

namespace {

using sondrift_tests::LocalHttpServer;
using sondrift_tests::RefusingPort;

// Three tracks of 15000 sectors each, starting at 0, 15000 and 30000.
Album ThreeTracks() {
  Album album;
  for (int i = 0; i < 3; ++i) {
    AlbumTrack track;
    track.number = i + 1;
    track.start = 15000 * i;
    album.tracks.push_back(track);
  }
  album.leadOut = 45000;
  return album;
}

constexpr char kAnswer[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ctdb xmlns="http://db.cuetools.net/ns/mmd-1.0#">
  <entry confidence="7" crc32="12345678" id="9" npar="16" stride="5880" toc="0:15000:30000:45000" trackcrcs="0000000a 0000000b 0000000c" />
</ctdb>)";

// The server looks an answer up by this exact path, so it pins the order of the query's parts as
// well as the toc that ThreeTracks gives.
constexpr char kLookupPath[] = "/lookup2.php?version=3&ctdb=1&fuzzy=1&toc=0:15000:30000:45000";

TEST(CtdbLookup, NamesTheDiscByItsStartsAndLeadOut) {
  Album album = ThreeTracks();
  // Only the last track becomes data, so only its start takes the '-'.
  album.tracks.back().audio = false;
  EXPECT_EQ(CtdbLookupToc(album), "0:15000:-30000:45000");
}

TEST(CtdbLookup, FetchesServedAnswerAndTellsA404AndARefusal) {
  LocalHttpServer server(std::map<std::string, std::string>{{kLookupPath, kAnswer}});
  // The added '/' has to be dropped from the base, or the path would begin with two and miss
  // kLookupPath.
  const FetchedCtdb served = FetchCtdb(server.BaseUrl() + "/", ThreeTracks());
  ASSERT_TRUE(served.lookup.response) << served.note;
  EXPECT_EQ(served.note, "");
  ASSERT_EQ(served.lookup.response->entries.size(), 1u);
  EXPECT_EQ(served.lookup.response->entries[0].confidence, 7u);
  EXPECT_EQ(served.lookup.source, "fetched from " + server.BaseUrl() + kLookupPath);
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{kLookupPath}));

  LocalHttpServer empty(std::map<std::string, std::string>{});
  // A server with no paths to serve answers 404, which counts as an answer: the response is there,
  // with no entries.
  const FetchedCtdb missing = FetchCtdb(empty.BaseUrl(), ThreeTracks());
  ASSERT_TRUE(missing.lookup.response);
  EXPECT_TRUE(missing.lookup.response->entries.empty());
  EXPECT_EQ(missing.note, "CTDB: the disc is not in the database");

  RefusingPort refusing;
  // No HTTP status comes back here, so the response stays absent and the note tells both what
  // failed and what that means for the tracks.
  const FetchedCtdb refused = FetchCtdb(refusing.BaseUrl(), ThreeTracks());
  EXPECT_FALSE(refused.lookup.response);
  EXPECT_NE(refused.note.find("CTDB: cannot fetch " + refusing.BaseUrl()), std::string::npos) << refused.note;
  EXPECT_NE(refused.note.find("the tracks are not checked"), std::string::npos) << refused.note;
}

TEST(CtdbLookup, AsksNothingWithoutTheOptionAndReadsANamedFile) {
  LocalHttpServer server(std::map<std::string, std::string>{{kLookupPath, kAnswer}});
  // LookUpCtdbAsAsked takes its base from the environment, so this points it at the local server.
  // The setting is removed below so that later tests do not inherit it.
  ASSERT_EQ(setenv(kCtdbUrlSetting, server.BaseUrl().c_str(), 1), 0);
  auto none = LookUpCtdbAsAsked("", false, ThreeTracks());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->response);
  // An absent response could also come from a failed fetch; the empty request list shows that
  // nothing was sent.
  EXPECT_TRUE(server.Requests().empty());
  auto fetched = LookUpCtdbAsAsked("", true, ThreeTracks());
  ASSERT_TRUE(fetched.ok() && fetched->response);
  EXPECT_EQ(server.Requests().size(), 1u);
  unsetenv(kCtdbUrlSetting);

  sondrift_tests::ScratchFolder folder("ctdb");
  const std::string path = (folder / "answer.xml").string();
  std::ofstream(path) << kAnswer;
  // Fetching is asked for as well, but the source shows that the named file took precedence.
  auto file = LookUpCtdbAsAsked(path, true, ThreeTracks());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->source, "file " + path);
  EXPECT_EQ(file->response->entries[0].crc, 0x12345678u);
  // Opening the path again truncates the file, so only this text is left; it has no ctdb element
  // and is refused.
  std::ofstream(path) << "<html>no</html>";
  EXPECT_FALSE(LookUpCtdbAsAsked(path, false, ThreeTracks()).ok());
  EXPECT_FALSE(ReadCtdbFile((folder / "absent.xml").string()).ok());
}

}  // namespace
