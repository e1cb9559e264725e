// The learner's journey to the registration form, run by the scenario runner over the app's own
// assets against a real HTTPS server on 127.0.0.1: the refused address sends nothing, the valid
// one reaches the server byte for byte, and the learner hears it was sent.
#include "app/runtime.h"
#include "app/scenario.h"
#include "platform/services/http.h"
#include "support/https_server.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace aula::test {
namespace {

using ::testing::SizeIs;
using namespace std::chrono_literals;

TEST(JourneyServer, TheRegistrationJourneyReachesTheServer) {
    TestCa ca("aula journey CA");
    HttpsServer server(ca);
    ASSERT_TRUE(server.running());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("aula-journey-" + std::to_string(server.port()));
    std::filesystem::create_directories(dir);
    const std::string caFile = ca.writePem(dir / "ca.pem").string();

    std::ostringstream out;
    int code = -1;
    {
        RuntimeOptions o;
        o.assetRoot = std::filesystem::path(AULA_SOURCE_DIR) / "assets";
        o.echoLog = false;
        Runtime runtime(o);
        ASSERT_TRUE(runtime.loadBuild().ok());
        HttpSettings& s = runtime.engine->service<Http>().settings();
        s.registrationHost = server.host();
        s.caFile = caFile;
        ScenarioRunner runner(runtime, out);
        code = runner.runFile(std::filesystem::path(AULA_TEST_DIR) /
                              "scenarios/fixtures/registration_journey.scenario");
        // The runtime goes before the server, so that the client's connections close first.
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(code, 0) << out.str();

    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_THAT(requests, SizeIs(1)); // the refused address was never sent
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/correo/prueba_tolvane.php");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Content-Length"), "39");
    EXPECT_EQ(r.body, "correo=alumna%40aula.cl&id_aplicacion=8");
}

} // namespace
} // namespace aula::test
