// The --report JSON: parsed back with Qt's reader, every field of the
// documented schema is there with its value, and hostile texts stay valid.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "report/report.h"

namespace vantorel {
namespace {

// A parse error is recorded but does not stop the test: the text is printed with the message and
// the caller gets an empty object, so its later lookups fall back to default values.
QJsonObject Parse(const std::string& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json;
  return document.object();
}

TEST(ReportJsonTest, RecordAndCheck) {
  RunRecord record;
  // A quote, a backslash and a control byte must be escaped to keep the JSON valid and must read
  // back unchanged. The byte 0xFF can't occur in UTF-8, so it comes back as the replacement
  // character EF BF BD.
  record.page_url = "http://a.test/\"quoted\"\\\x01\xff";
  record.save_path = "/save/index.html";
  RecordItem failed;
  failed.address = "http://a.test/gone.gif";
  failed.kind = ItemKind::kStylesheetImage;
  failed.phase = "开始下载样式表图片...";
  failed.http_status = 404;
  failed.outcome = ItemOutcome::kFailed;
  failed.reason = "HTTP 404";
  failed.failure = FailureClass::kServer;
  // The outcome is left at its default, which the report must show as "saved". The item is
  // therefore counted twice below, once under saved and once under login_walls.
  RecordItem wall;
  wall.address = "http://a.test/m.gif";
  wall.kind = ItemKind::kImage;
  wall.local_path = "/save/images/m.gif";
  wall.http_status = 200;
  wall.content_type = "text/html";
  wall.bytes = 1234;
  wall.login_wall = true;
  record.items = {failed, wall};
  CopyCheckSummary check;
  check.page_loaded = true;
  check.missing_files = {"/save/images/late.png"};
  check.blocked = {{"http://cdn.test/a.js", "cdn.test"}};
  check.blocked_by_host = {{"cdn.test", 1}};
  check.script_errors = {"Uncaught Error: \"x\""};

  const QJsonObject root = Parse(RenderReportJson(record, &check));
  EXPECT_EQ(root["version"].toInt(), 1);
  EXPECT_EQ(root["page_url"].toString(), QString::fromUtf8("http://a.test/\"quoted\"\\\x01\xEF\xBF\xBD"));
  // The default passed to toBool is the opposite of the expected value, so a missing key fails
  // here instead of passing as false. The same holds for timed_out further down.
  EXPECT_EQ(root["stopped"].toBool(true), false);
  const QJsonObject counts = root["counts"].toObject();
  EXPECT_EQ(counts["saved"].toInt(), 1);
  EXPECT_EQ(counts["failed"].toInt(), 1);
  EXPECT_EQ(counts["skipped"].toInt(), 0);
  EXPECT_EQ(counts["login_walls"].toInt(), 1);
  const QJsonArray items = root["items"].toArray();
  // Stops the test on a wrong size, because the two items are then read by index, in the order
  // they were put into the record.
  ASSERT_EQ(items.size(), 2);
  const QJsonObject first = items[0].toObject();
  EXPECT_EQ(first["kind"].toString(), "stylesheet_image");
  EXPECT_EQ(first["phase"].toString(), QString::fromUtf8("开始下载样式表图片..."));
  EXPECT_EQ(first["outcome"].toString(), "failed");
  EXPECT_EQ(first["failure"].toString(), "server");
  EXPECT_EQ(first["http_status"].toInt(), 404);
  EXPECT_EQ(first["local_path"].toString(), "");
  const QJsonObject second = items[1].toObject();
  EXPECT_EQ(second["outcome"].toString(), "saved");
  EXPECT_EQ(second["login_wall"].toBool(), true);
  EXPECT_EQ(second["bytes"].toInt(), 1234);
  EXPECT_EQ(second["content_type"].toString(), "text/html");

  const QJsonObject c = root["check"].toObject();
  // The two totals are not set on the summary above; the report works them out from one missing
  // file and one blocked request.
  EXPECT_EQ(c["missing_count"].toInt(), 1);
  EXPECT_EQ(c["network_requests"].toInt(), 1);
  EXPECT_EQ(c["missing_files"].toArray().first().toString(), "/save/images/late.png");
  EXPECT_EQ(c["blocked_requests"].toArray().first().toObject()["host"].toString(), "cdn.test");
  EXPECT_EQ(c["blocked_by_host"].toObject()["cdn.test"].toInt(), 1);
  EXPECT_EQ(c["script_errors"].toArray().first().toString(), "Uncaught Error: \"x\"");
  EXPECT_EQ(c["timed_out"].toBool(true), false);
  EXPECT_EQ(c["page_loaded"].toBool(), true);
}

TEST(ReportJsonTest, EmptyRunWithoutCheck) {
  const QJsonObject root = Parse(RenderReportJson(RunRecord{}, nullptr));
  EXPECT_TRUE(root["items"].toArray().isEmpty());
  // A key that is absent reads as undefined, not as null, so this also proves that "check" is
  // written when no summary is passed.
  EXPECT_TRUE(root["check"].isNull());
}

}  // namespace
}  // namespace vantorel
