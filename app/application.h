// The process: command line, single instance, device backend, and the main window
// run modally until it closes.
#pragma once

namespace kestrova {

class MainWindow;
class HidLog;

class Application {
public:
    // Returns the process exit status: 0, or 2 for a command line or log that cannot be used.
    int Run(int argc, char** argv);
};

// Reports the log's first failed write on stderr and in the window's status band.
void ReportHidLogFailures(HidLog& log, MainWindow& window);

}  // namespace kestrova
