// Input reports of any content and length through the listener's handler of the main
// window, connected through the simulated dongle: nothing may crash, and the window
// must stay in a state its checks accept.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "device/link/clock.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"
#include "dialog/message_box.h"

using namespace kestrova;

namespace {

struct World {
    World() {
        static int argc = 1;
        static char name[] = "input_report_fuzz";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
        dialog::SetMessageBoxHandler([](QWidget*, const QString&) {});
    }
    std::unique_ptr<QApplication> application;
    TestClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    sim::SimulatedHid sim;
    sim::ApplyScenario(sim, size > 0 && data[0] % 2 ? "dongle" : "wired");
    {
        MainWindowEnvironment environment(&sim);
        environment.inlineJobs = true;
        MainWindow window(environment, sim, world.clock);
        window.OnInitDialog();
        // The input is a run of reports, each led by its length.
        std::size_t position = 1;
        while (position < size) {
            const std::size_t length = std::min<std::size_t>(data[position] % 12, size - position - 1);
            const std::vector<std::uint8_t> report(data + position + 1, data + position + 1 + length);
            window.OnListenerReport(report);
            position += 1 + length;
        }
    }
    return 0;
}
