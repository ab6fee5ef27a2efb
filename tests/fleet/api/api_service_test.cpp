#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "fleet/api/api_paging.h"
#include "fleet/api/api_service.h"
#include "fleet/sql_fleet_store.h"
#include "support/core_app.h"

namespace kv6::fleet::api::test {

namespace {

using settings::Json;

// The service over a real SQLite store, with keys of each role.
class ApiServiceTest : public ::testing::Test {
protected:
    ApiServiceTest() {
        kv6::test::coreApp();
        std::string error;
        EXPECT_TRUE(store.open(error)) << error;
        ApiService::Hooks hooks;
        // Not SHA-256, but a one-way stand-in is all the rules need to see.
        hooks.sha256Hex = [](std::string_view key) { return "h:" + std::string(key); };
        hooks.newKey = [this] { return "kv6_new" + std::to_string(++m_keys); };
        hooks.storeProblem = [this]() -> std::optional<std::string> { return m_problem; };
        hooks.log = [this](const std::string& line) { logged.push_back(line); };
        service = std::make_unique<ApiService>(store, std::move(hooks));
        EXPECT_TRUE(store.addApiKey("watch", "viewer", "h:kv6_viewer"));
        EXPECT_TRUE(store.addApiKey("desk", "operator", "h:kv6_operator"));
        EXPECT_TRUE(store.addApiKey("root", "admin", "h:kv6_admin"));
    }

    ApiResponse call(const std::string& method, const std::string& path, const std::string& key,
                     std::map<std::string, std::string> query = {}, const std::string& body = {},
                     const std::string& contentType = "application/json") {
        ApiRequest request;
        request.method = method;
        request.path = path;
        request.query = std::move(query);
        request.authorization = key.empty() ? "" : "Bearer " + key;
        request.body = body;
        request.contentType = contentType;
        request.peer = "198.51.100.4";
        return service->handle(request);
    }
    static Json json(const ApiResponse& response) { return Json::parse(response.body); }
    static std::string error(const ApiResponse& response) { return json(response).value("error", ""); }
    [[nodiscard]] std::size_t jobCount() { return store.jobs(std::nullopt, std::nullopt).size(); }

    QTemporaryDir dir;
    SqlFleetStore store{dir.filePath(QStringLiteral("fleet.sqlite")), QStringLiteral("test")};
    std::unique_ptr<ApiService> service;
    std::vector<std::string> logged;
    std::optional<std::string> m_problem;
    int m_keys = 0;
};

}  // namespace

TEST_F(ApiServiceTest, NoKeyAWrongSchemeAnUnknownKeyAndARevokedKeyAre401AndLogged) {
    EXPECT_EQ(call("GET", "/api/v1/jobs", "").status, 401);
    EXPECT_EQ(logged.back(), "api: refused GET /api/v1/jobs from 198.51.100.4: no key");
    ApiRequest basic;
    basic.method = "GET";
    basic.path = "/api/v1/jobs";
    basic.authorization = "Basic d2F0Y2g6a3Y2X3ZpZXdlcg==";
    basic.peer = "198.51.100.4";
    EXPECT_EQ(service->handle(basic).status, 401);
    EXPECT_EQ(call("GET", "/api/v1/jobs", "kv6_guess").status, 401);
    EXPECT_EQ(logged.back(), "api: refused GET /api/v1/jobs from 198.51.100.4: an unknown or revoked key");
    EXPECT_EQ(call("GET", "/api/v1/jobs", "kv6_viewer").status, 200);
    ASSERT_EQ(store.revokeApiKey("watch"), 1);
    const ApiResponse revoked = call("GET", "/api/v1/jobs", "kv6_viewer");
    EXPECT_EQ(revoked.status, 401);
    EXPECT_EQ(error(revoked), "Authorization: the key is not known, or revoked");
    // A key in the URL is refused even when it is good: URLs end up in logs.
    EXPECT_EQ(call("GET", "/api/v1/jobs", "kv6_admin", {{"key", "kv6_admin"}}).status, 400);
}

TEST_F(ApiServiceTest, ARoleBeyondItsRightsIs403NamingTheKeyAndNothingIsQueued) {
    const std::string read = R"({"object": "1001", "kind": "read"})";
    const ApiResponse viewer = call("POST", "/api/v1/jobs", "kv6_viewer", {}, read);
    EXPECT_EQ(viewer.status, 403);
    EXPECT_EQ(error(viewer), "key 'watch' (viewer) may not queue jobs");
    EXPECT_EQ(logged.back(),
              "api: refused POST /api/v1/jobs from 198.51.100.4: key 'watch' (viewer) may not queue jobs");
    const ApiResponse reset =
        call("POST", "/api/v1/jobs", "kv6_operator", {}, R"({"object": "1001", "kind": "reset", "force": true,
                                                             "password": 5})");
    EXPECT_EQ(reset.status, 403);
    EXPECT_EQ(error(reset), "key 'desk' (operator) may not queue reset jobs");
    EXPECT_EQ(call("GET", "/api/v1/keys", "kv6_operator").status, 403);
    EXPECT_EQ(jobCount(), 0u);
    EXPECT_FALSE(store.recordedPassword("1001"));  // nothing of a refused request is kept

    const ApiResponse queued = call("POST", "/api/v1/jobs", "kv6_operator", {}, read);
    ASSERT_EQ(queued.status, 201) << queued.body;
    EXPECT_EQ(json(queued)["by"], "desk");
    EXPECT_EQ(json(queued)["state"], "queued");
    const ApiResponse admin =
        call("POST", "/api/v1/jobs", "kv6_admin", {}, R"({"object": "1001", "kind": "reset", "force": true,
                                                          "password": 5})");
    ASSERT_EQ(admin.status, 201) << admin.body;
    EXPECT_EQ(store.jobs(std::nullopt, std::nullopt).back().by, "root");
}

TEST_F(ApiServiceTest, BodiesOfTheWrongSizeTypeOrShapeAreRefusedWithNothingQueued) {
    const std::string read = R"({"object": "1001", "kind": "read"})";
    EXPECT_EQ(call("POST", "/api/v1/jobs", "kv6_admin", {}, read, "text/plain").status, 415);
    EXPECT_EQ(call("POST", "/api/v1/jobs", "kv6_admin", {}, read, "").status, 415);
    EXPECT_EQ(call("POST", "/api/v1/jobs", "kv6_admin", {}, read, "Application/JSON; charset=utf-8").status, 201);
    std::string huge = R"({"object": "1001", "kind": "read", "x": ")" + std::string(70 * 1024, 'a') + "\"}";
    const ApiResponse big = call("POST", "/api/v1/jobs", "kv6_admin", {}, huge);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(error(big), "the body is over 64 KiB");
    const ApiResponse bad = call("POST", "/api/v1/jobs", "kv6_admin", {}, R"({"object": "1001", "kind": 5})");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(error(bad), "kind: read, write, password, clear-journal or reset is needed");
    EXPECT_EQ(jobCount(), 1u);
}

TEST_F(ApiServiceTest, AWriteIsCheckedAsKv6ctlQueueChecksIt) {
    // No password recorded for a change: nothing queued, the key to give named.
    const std::string write =
        R"({"object": "1001", "kind": "write", "settings": {"format": "kv6-settings", "version": 1,
            "object": {"apn": "fleet.apn"}}})";
    const ApiResponse unproven = call("POST", "/api/v1/jobs", "kv6_operator", {}, write);
    EXPECT_EQ(unproven.status, 409);
    EXPECT_EQ(error(unproven),
              "password: no read password is recorded for object 1001: give \"password\", the module's read password");
    // A value apply refuses is named with apply's words.
    const ApiResponse refused = call(
        "POST", "/api/v1/jobs", "kv6_operator", {},
        R"({"object": "1001", "kind": "write", "password": 0, "settings": {"format": "kv6-settings", "version": 1,
            "object": {"noSuchField": 1}}})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(error(refused).rfind("settings.object.noSuchField", 0), 0u) << refused.body;
    const ApiResponse renumber = call(
        "POST", "/api/v1/jobs", "kv6_operator", {},
        R"({"object": "1001", "kind": "write", "password": 0, "renumber": true,
            "settings": {"format": "kv6-settings", "version": 1, "object": {"apn": "x"}}})");
    EXPECT_EQ(renumber.status, 400);
    EXPECT_EQ(error(renumber), "renumber: the settings name no object.objectNumber");
    EXPECT_EQ(jobCount(), 0u);
    EXPECT_FALSE(store.recordedPassword("1001"));

    const ApiResponse queued = call(
        "POST", "/api/v1/jobs", "kv6_operator", {},
        R"({"object": "1001", "kind": "write", "password": 1234, "settings": {"format": "kv6-settings", "version": 1,
            "object": {"apn": "fleet.apn"}}})");
    ASSERT_EQ(queued.status, 201) << queued.body;
    EXPECT_EQ(store.recordedPassword("1001"), std::optional<std::uint16_t>(1234));
    const auto claimed = store.claimNextJob("1001");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->format, WriteFormat::SettingsJson);
}

TEST_F(ApiServiceTest, CancelTakesQueuedJobsOnly) {
    NewJob job;
    job.object = "1001";
    const auto first = store.queueJob(job);
    const auto second = store.queueJob(job);
    ASSERT_TRUE(store.claimNextJob("1001"));  // the first one runs
    const ApiResponse running = call("DELETE", "/api/v1/jobs/" + std::to_string(first), "kv6_operator");
    EXPECT_EQ(running.status, 409);
    EXPECT_EQ(error(running), "id: job " + std::to_string(first) + " is running, not queued");
    EXPECT_EQ(call("DELETE", "/api/v1/jobs/999", "kv6_operator").status, 404);
    EXPECT_EQ(call("DELETE", "/api/v1/jobs/x1", "kv6_operator").status, 400);
    EXPECT_EQ(call("DELETE", "/api/v1/jobs/" + std::to_string(second), "kv6_viewer").status, 403);
    const ApiResponse cancelled = call("DELETE", "/api/v1/jobs/" + std::to_string(second), "kv6_operator");
    ASSERT_EQ(cancelled.status, 200) << cancelled.body;
    EXPECT_EQ(json(cancelled)["state"], "cancelled");
    EXPECT_EQ(json(cancelled)["cancelledBy"], "desk");
}

TEST_F(ApiServiceTest, PagingGoesThroughEveryModuleOnceWhileModulesArrive) {
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(store.moduleSeen(std::to_string(1000 + i * 3), "192.0.2.1", "SR"));
    std::set<std::string> seen;
    std::optional<std::string> cursor;
    int pages = 0;
    do {
        std::map<std::string, std::string> query = {{"limit", "100"}};
        if (cursor) query["cursor"] = *cursor;
        const ApiResponse page = call("GET", "/api/v1/modules", "kv6_viewer", query);
        ASSERT_EQ(page.status, 200) << page.body;
        const Json body = json(page);
        for (const auto& m : body["items"]) EXPECT_TRUE(seen.insert(m["object"].get<std::string>()).second);
        // A module arriving behind the cursor is not seen; one ahead of it is.
        if (++pages == 1) {
            ASSERT_TRUE(store.moduleSeen("1001", "192.0.2.1", "SR"));
            ASSERT_TRUE(store.moduleSeen("9999", "192.0.2.1", "SR"));
        }
        cursor = body["next"].is_null() ? std::nullopt : std::optional(body["next"].get<std::string>());
    } while (cursor && pages < 10);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen.size(), 251u);
    EXPECT_TRUE(seen.contains("9999"));
    EXPECT_EQ(json(call("GET", "/api/v1/modules", "kv6_viewer", {{"q", "999"}}))["items"].size(), 1u);
    EXPECT_EQ(call("GET", "/api/v1/modules", "kv6_viewer", {{"limit", "1001"}}).status, 400);
}

TEST_F(ApiServiceTest, AModuleShowsWhetherAPasswordIsRecordedNeverThePassword) {
    ASSERT_TRUE(store.moduleSeen("1001", "192.0.2.1", "SR 1001"));
    ASSERT_TRUE(store.recordPassword("1001", 4711));
    const ApiResponse module = call("GET", "/api/v1/modules/1001", "kv6_viewer");
    ASSERT_EQ(module.status, 200);
    EXPECT_EQ(json(module)["password"], "recorded");
    EXPECT_EQ(module.body.find("4711"), std::string::npos);
    EXPECT_TRUE(json(module)["lastBackup"].is_null());
    EXPECT_EQ(call("GET", "/api/v1/modules/2002", "kv6_viewer").status, 404);
}

TEST_F(ApiServiceTest, KeysAreManagedByAdminsAndShownOnce) {
    const ApiResponse added = call("POST", "/api/v1/keys", "kv6_admin", {}, R"({"name": "night", "role": "operator"})");
    ASSERT_EQ(added.status, 201) << added.body;
    EXPECT_EQ(json(added)["key"], "kv6_new1");
    EXPECT_EQ(call("GET", "/api/v1/jobs", "kv6_new1").status, 200);
    EXPECT_EQ(call("POST", "/api/v1/keys", "kv6_admin", {}, R"({"name": "night", "role": "viewer"})").status, 409);
    EXPECT_EQ(call("POST", "/api/v1/keys", "kv6_admin", {}, R"({"name": "a b", "role": "viewer"})").status, 400);
    const ApiResponse list = call("GET", "/api/v1/keys", "kv6_admin");
    EXPECT_EQ(list.body.find("kv6_new1"), std::string::npos);
    EXPECT_EQ(call("DELETE", "/api/v1/keys/night", "kv6_admin").status, 200);
    EXPECT_EQ(call("GET", "/api/v1/jobs", "kv6_new1").status, 401);
    EXPECT_EQ(call("DELETE", "/api/v1/keys/night", "kv6_admin").status, 404);
}

TEST_F(ApiServiceTest, HealthSaysWhyTheStoreIsDownWithoutAKey) {
    EXPECT_EQ(call("GET", "/healthz", "").body, "up\n");
    m_problem = "the store failed: database or disk is full";
    const ApiResponse down = call("GET", "/healthz", "");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "down: the store failed: database or disk is full\n");
    EXPECT_EQ(call("GET", "/metrics", "").status, 401);  // open only on loopback
    const ApiResponse metrics = call("GET", "/metrics", "kv6_viewer");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.body.find("kv6_jobs{state=\"queued\"} 0\n"), std::string::npos) << metrics.body;
}

TEST_F(ApiServiceTest, DriftIsAViewersPagedByModuleAndRefusesBadBodiesNamingTheKey) {
    ASSERT_TRUE(store.moduleSeen("1001", "198.51.100.7", "KV6"));
    ASSERT_GT(store.addBackup("1001", 0, "read", image::Image{}, {}), 0);
    ASSERT_TRUE(store.moduleSeen("1002", "198.51.100.8", "KV6"));
    const std::string document =
        R"("settings": {"format": "kv6-settings", "version": 1, "object": {"apn": "fleet.apn"}})";
    const ApiResponse first =
        call("POST", "/api/v1/drift", "kv6_viewer", {{"limit", "1"}}, R"({"target": "all", )" + document + "}");
    ASSERT_EQ(first.status, 200) << first.body;
    const Json page = json(first);
    ASSERT_EQ(page["items"].size(), 1u);
    EXPECT_EQ(page["items"][0]["object"], "1001");
    EXPECT_EQ(page["items"][0]["state"], "differs");
    EXPECT_EQ(page["items"][0]["ageDays"], 0);
    EXPECT_EQ(page["items"][0]["items"], Json::parse(R"([{"key": "object.apn", "a": "", "b": "fleet.apn"}])"));
    ASSERT_TRUE(page["next"].is_string());
    const ApiResponse second = call("POST", "/api/v1/drift", "kv6_viewer",
                                    {{"limit", "1"}, {"cursor", page["next"].get<std::string>()}},
                                    R"({"target": "all", )" + document + "}");
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(json(second)["items"][0]["object"], "1002");
    EXPECT_EQ(json(second)["items"][0]["state"], "no backup");
    EXPECT_TRUE(json(second)["items"][0]["backup"].is_null());
    EXPECT_TRUE(json(second)["next"].is_null());
    EXPECT_EQ(jobCount(), 0u);

    const auto refused = [&](const std::string& body, const std::string& message,
                             std::map<std::string, std::string> query = {}) {
        const ApiResponse answer = call("POST", "/api/v1/drift", "kv6_operator", std::move(query), body);
        EXPECT_EQ(answer.status, 400) << body;
        EXPECT_EQ(error(answer), message) << body;
    };
    refused("{" + document + "}", R"(target: "all", "tag:NAME" or a list of object numbers is needed)");
    refused(R"({"target": ["1001", 5], )" + document + "}", "target: each object number is a string");
    refused(R"({"target": ["12345"], )" + document + "}",
            "target: '12345' is no object number (one to four letters or digits)");
    refused(R"({"target": [], )" + document + "}", "target: no object number given");
    refused(R"({"target": "all"})", R"(settings: either "settings" (a kv6-settings document) or "prg" (base64) is needed)");
    refused(R"({"target": "all", "prg": "AAAA"})", "prg: the bytes of a .prg (4096) in base64 are needed");
    refused(R"({"target": "all", "object": "1001", )" + document + "}", "unknown key 'object'");
    refused(R"({"target": "all", )" + document + "}", "order: drift lists modules in object order only",
            {{"order", "newest"}});
    const ApiResponse tooLong = call("POST", "/api/v1/drift", "kv6_viewer", {},
                                     R"({"target": "all", "settings": {"format": "kv6-settings", "version": 1, )"
                                     R"("object": {"apn": ")" + std::string(41, 'a') + R"("}}})");
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_EQ(error(tooLong).rfind("settings.object.apn: ", 0), 0u) << tooLong.body;
    EXPECT_EQ(call("GET", "/api/v1/drift", "kv6_viewer").status, 405);
    EXPECT_EQ(jobCount(), 0u);
}

}  // namespace kv6::fleet::api::test
