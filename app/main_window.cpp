#include "main_window.h"

#include <cstdio>
#include "dialog/translate.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QElapsedTimer>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QShortcut>
#include <QSocketNotifier>
#include <QWindow>

#include "clock_timer.h"
#include "dialog/accessible_faces.h"
#include "dialog/fit_layout.h"
#include "dialog/message_box.h"
#include "dialog/tab_host.h"
#include "device/protocol/settings.h"
#include "pages/button_mapping_page.h"
#include "pages/pairing_page.h"
#include "pages/power_settings_page.h"
#include "pages/basic_settings_page.h"
#include "pages/advanced_settings_page.h"

namespace kestrova {

namespace {
constexpr double kSoftwareVersion = 1.03;
const char* const kWindowTitle = "Quillmark Kestrova 4k Configuration Tool";
const char* const kUpdaterTitle = "Quillmark 4k Dongle Firmware Updater";
const char* const kUpdaterRunningMessage =
    "The 4K dongle is being updated. Please wait until the update is complete before opening the "
    "Configuration Tool.";
const char* const kWaitingForDeviceNotice =
    "Another program is using the mouse (kestrova-ctl): waiting for it to finish.";
constexpr int kDeviceLockRetryMs = 200;
// The service lets the mouse go within moments of the window's taking the bus name: the
// lock is tried again sooner at first, and the band says nothing of a wait that short.
constexpr int kDeviceLockFirstRetryMs = 20;
constexpr int kDeviceLockQuietMs = 300;
const char* const kNotificationFailedMessage = "The tool cannot follow plugging: the system's device monitor (udev) did not start. Plug the mouse or dongle in before starting the tool; the rest works.";
const char* const kTabCaptions[] = {"  Basic Settings  ", "  Advanced Settings  ", "  Button Mapping  ",
                                     "  Power Settings  ", "  Pairing  "};

// The tool's picture for the window's title bar, task bar and switcher, read once: a window
// opened again (from the tray, say) reuses what the first one decoded. Up to 128 pixels
// (64 at twice the scale): the window hands every size to the X server before it is shown,
// and with the 256-pixel picture that took twice as long (four times the pixels, 344 KB
// sent). Desktops that show the picture larger take it from the icon theme, by the
// desktop entry, where every size is installed.
const QIcon& WindowIcon() {
    static const QIcon icon = [] {
        QIcon sizes;
        for (const char* size : {"64", "128"}) {
            sizes.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace

Clock& MainWindow::Waits() const {
    return environment_.waits != nullptr ? *environment_.waits : RealTime();
}

MainWindow::MainWindow(MainWindowEnvironment environment, HidBackend& backend, Clock& clock, QWidget* parent)
    : QDialog(parent),
      environment_(std::move(environment)),
      profiles_(environment_.profilesFolder.empty() ? ProfileStore::DefaultFolder() : environment_.profilesFolder),
      session_(environment_.inlineJobs ? SessionWorker::Mode::Inline : SessionWorker::Mode::Thread, backend, clock) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(WindowIcon());
    setFont(dialog::DialogFont());
    canvas_ = new QWidget;
    controls_ = dialog::BuildDialog(canvas_, dialog::LoadDialogTemplate(102));
    band_ = std::make_unique<StatusBand>(controls_);
    tabControl_ = qobject_cast<dialog::TabHost*>(controls_.Widget(kTabControlId));
    basicPage_ = new BasicSettingsPage(records_, tabControl_);
    advancedPage_ = new AdvancedSettingsPage(records_, tabControl_);
    buttonPage_ = new ButtonMappingPage(records_, tabControl_);
    powerPage_ = new PowerSettingsPage(records_, tabControl_);
    pairPage_ = new PairingPage(records_, tabControl_);
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->setVisible(false);
        Page(tab)->SetRefreshApplyButton([this] { RefreshApplyButton(); });
    }
    FitPages();
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    // Neither a click on the background nor Tab stops at the scroller itself.
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidget(canvas_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroller_, 1);
    layout->addWidget(MakeFooter());
    // The keyboard never leaves the focus out of sight (eventFilter).
    qApp->installEventFilter(this);
    FitToScreen();
    connect(controls_.Get<QPushButton>(kApplyId), &QPushButton::clicked, this, &MainWindow::OnApply);
    connect(controls_.Get<QPushButton>(kFactoryResetId), &QPushButton::clicked, this,
            &MainWindow::OnFactoryReset);
    controls_.Widget(kUndoId)->setVisible(false);
    connect(controls_.Get<QPushButton>(kUndoId), &QPushButton::clicked, this, &MainWindow::OnUndo);
    connect(pairPage_, &PairingPage::pairRequested, this, &MainWindow::OnPairRequested);
    auto* configurations = new QMenu(this);
    dialog::GiveMenu(controls_.Get<QPushButton>(kConfigurationsId), configurations);
    controls_.Get<QPushButton>(kConfigurationsId)->installEventFilter(this);
    controls_.Widget(kConfigurationsId)->setToolTip(
        dialog::Tr("Save what the mouse holds under a name, or load a saved configuration, to apply with APPLY"));
    controls_.Widget(kApplyId)->setToolTip(dialog::Tr("Write the changes to the mouse (Ctrl+S or Ctrl+Enter)"));
    controls_.Widget(kFactoryResetId)->setToolTip(
        dialog::Tr("Restore the mouse's factory settings; the settings it holds now are kept first, so it can be undone"));
    connect(configurations, &QMenu::aboutToShow, this, [this, configurations] { FillConfigurationsMenu(configurations); });
    // A flow that takes a while is said in the band.
    activityTimer_ = new QTimer(this);
    activityTimer_->setSingleShot(true);
    connect(activityTimer_, &QTimer::timeout, this, [this] { SetNotice(Notice::Activity, activity_); });
    // A reader hands its report straight to the worker, which runs its flow after the
    // flows posted before; the window shows what it found in arrival order, and not
    // under a prompt. Inline, the flows run on the window's thread: the report goes there.
    session_.Post([this](DeviceSession& session) {
        session.SetReportSink([this](DeviceSession::ReaderReport report) {
            if (session_.Inline()) {
                fromWorker_.Post([this, report] {
                    WhenNoModal([this, report] {
                        RunJob({nullptr, [report](DeviceSession& session) { session.OnReaderReport(report); }});
                    });
                });
                return;
            }
            ++reportsUnshown_;
            session_.Post([this, report = std::move(report)](DeviceSession& session) {
                const SettingsRecord startedWith = session.workingSettings;
                session.OnReaderReport(report);
                Outcome outcome = OutcomeOf(session, startedWith);
                TellState(outcome.state);
                fromWorker_.Post([this, outcome = std::move(outcome)] {
                    WhenNoModal([this, outcome] {
                        --reportsUnshown_;
                        ShowOutcome(outcome);
                        emit flowsChanged();
                    });
                });
            });
        });
    });
    Clock& waits = Waits();
    pairingTimer_ = new ClockTimer(waits, this);
    connect(pairingTimer_, &ClockTimer::timeout, this,
            [this] { EndPairingWait(dialog::Tr(kNotPairedNotice).arg(environment_.pairingWaitMs / 1000)); });
    // The page counts the whole seconds left down, each as it begins; Cancel stops the wait.
    pairingCountdown_ = new ClockTimer(waits, this);
    connect(pairingCountdown_, &ClockTimer::timeout, this, &MainWindow::CountPairingDown);
    connect(pairPage_, &PairingPage::cancelRequested, this,
            [this] { EndPairingWait(dialog::Tr("Stopped waiting for the mouse to pair.")); });
    // Held work is looked at again until the prompt, dialog or menu over it closes.
    heldWorkTimer_ = new QTimer(this);
    heldWorkTimer_->setInterval(20);
    connect(heldWorkTimer_, &QTimer::timeout, this, &MainWindow::RunHeldWork);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The flow under way ends first, then the readers, before anything they report to goes.
    session_.Stop();
    if (environment_.hotplug != nullptr) {
        environment_.hotplug->SetHandler({});
    }
    // The pages go first, while the window they report to is still whole.
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->SetRefreshApplyButton({});
    }
    for (int tab = 0; tab < kTabCount; ++tab) {
        delete Page(tab);
    }
    basicPage_ = nullptr;
    advancedPage_ = nullptr;
    buttonPage_ = nullptr;
    powerPage_ = nullptr;
    pairPage_ = nullptr;
}

bool MainWindow::OnInitDialog() {
    if (environment_.topLevelWindowExists &&
        environment_.topLevelWindowExists(QString::fromLatin1(kUpdaterTitle))) {
        dialog::ShowMessageBox(this, dialog::Tr(kUpdaterRunningMessage));
        return false;
    }
    // A client hears of plugging from the service.
    if (!IsClient()) {
        WatchHotplug();
    }
    // Alt+P brings up pairing while this window is active; a system-wide grab would
    // take the combination away from every other program.
    auto* pairingShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this);
    pairingShortcut->setContext(Qt::WindowShortcut);
    connect(pairingShortcut, &QShortcut::activated, this, &MainWindow::ShowPairingTab);
    // Ctrl+S or Ctrl+Enter applies from wherever the focus is, and leaves it there
    // (Enter alone stays the edits' own: it commits a typed number). The edit in use is
    // committed first, as a click on APPLY commits it by taking the focus: a value set
    // without typing (by a screen reader, or pasted) counts too.
    auto* applyShortcut = new QShortcut(this);
    applyShortcut->setKeys({QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_Return),
                            QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    applyShortcut->setContext(Qt::WindowShortcut);
    connect(applyShortcut, &QShortcut::activated, this, [this] {
        if (const QPointer<QWidget> focused = focusWidget()) {
            setFocus(Qt::OtherFocusReason);
            if (focused) {
                focused->setFocus(Qt::OtherFocusReason);
            }
        }
        if (Control(kApplyId)->isEnabled()) {
            OnApply();
        }
    });
    setWindowTitle(dialog::Tr(kWindowTitle));
    SetupPages();
    ResetSettingsToDefaults(records_.wanted);
    ResetSettingsToDefaults(records_.saved);
    session_.Post([defaults = records_.saved](DeviceSession& session) { session.deviceSettings = defaults; });
    // The window shows at once; the start-up exchange fills it in when it ends.

    // Another program using the mouse (kestrova-ctl) finishes first: the window shows at
    // once and talks to the device when it may.
    if (environment_.tryLockDevice && !environment_.tryLockDevice()) {
        EnableDeviceControls(false);
        band_->ShowNoConnection();
        startUpOver_ = true;  // nothing more is known until the other program has gone
        // On the tool's clock: real time in the program, the test's in tests.
        Clock& waits = Waits();
        auto* retry = new ClockTimer(waits, this);
        connect(retry, &ClockTimer::timeout, this, [this, retry, &waits, since = waits.NowMs(), said = false]() mutable {
            if (environment_.tryLockDevice()) {
                retry->deleteLater();
                SetNotice(Notice::DeviceLock, QString());
                TellDeviceLockProblem();
                StartWithDevice();
                return;
            }
            const bool quietOver = waits.NowMs() - since >= static_cast<std::uint64_t>(kDeviceLockQuietMs);
            if (quietOver && !said) {
                said = true;
                const QString notice = dialog::Tr(kWaitingForDeviceNotice);
                SetNotice(Notice::DeviceLock, notice);
                // A window started from a terminal says there why it shows nothing yet.
                std::fprintf(stderr, "kestrova-config: %s\n", notice.toLocal8Bit().constData());
            }
            retry->Start(quietOver ? kDeviceLockRetryMs : kDeviceLockFirstRetryMs);
        });
        retry->Start(kDeviceLockFirstRetryMs);
        return true;
    }
    TellDeviceLockProblem();
    StartWithDevice();
    return true;
}

void MainWindow::TellDeviceLockProblem() {
    if (!environment_.deviceLockProblem) {
        return;
    }
    const QString problem = QString::fromStdString(environment_.deviceLockProblem());
    if (problem.isEmpty()) {
        return;
    }
    const QString text = dialog::Tr("%1: kestrova-ctl is not kept off the mouse while this window runs.").arg(problem);
    std::fprintf(stderr, "kestrova-config: %s\n", text.toLocal8Bit().constData());
    SetNotice(Notice::DeviceLock, text);
}

void MainWindow::WatchHotplug() {
    HotplugSource* source = environment_.hotplug;
    if (source == nullptr || !source->Valid()) {
        // Plugging will go unnoticed; the rest works.
        dialog::ShowMessageBox(this, dialog::Tr(kNotificationFailedMessage));
        return;
    }
    source->SetHandler([this](const HotplugEvent& event) {
        // A device plugged in later is kept off other programs as those at the start are.
        if (event.kind == HotplugEvent::Kind::Arrival && environment_.lockPluggedDevices) {
            environment_.lockPluggedDevices();
        }
        WhenNoModal([this, event] { OnDeviceChange(event); });
    });
    if (source->PollDescriptor() >= 0) {
        hotplugNotifier_ = std::make_unique<QSocketNotifier>(source->PollDescriptor(), QSocketNotifier::Read);
        connect(hotplugNotifier_.get(), &QSocketNotifier::activated, this, [source] { source->Dispatch(); });
    }
}

void MainWindow::SetupPages() {
    band_->ShowSoftwareVersion(kSoftwareVersion);
    dialog::LockableTabBar* bar = tabControl_->Bar();
    for (const char* caption : kTabCaptions) {
        bar->addTab(dialog::Tr(caption));
    }
    bar->SetGate([this] { return linkState_ == kLinkUsable; });
    const QRect area = tabControl_->PageArea();
    for (int tab = 0; tab < kTabCount; ++tab) {
        Page(tab)->setGeometry(area);
    }
    connect(bar, &QTabBar::currentChanged, this, &MainWindow::ShowPage);
    bar->setCurrentIndex(kBasicTab);
    ShowPage(kBasicTab);
}

void MainWindow::FitPages() {
    int widest = 0;
    for (int tab = 0; tab < kTabCount; ++tab) {
        // Lists the page filled after its template was built count too.
        dialog::FitTexts(Page(tab));
        widest = std::max(widest, dialog::ContentWidth(Page(tab)));
    }
    const int room = tabControl_->PageArea().width();
    if (widest > room) {
        dialog::GrowWithRightEdge(canvas_, tabControl_, tabControl_->width() + widest - room);
    }
}

QWidget* MainWindow::MakeFooter() {
    // Configurations, Undo, Factory Reset and APPLY stand below the scrolled content,
    // always in sight: Configurations at the window's left edge, the others at its right
    // however small the window is made; the spacing around them stays as the template
    // has it. The band's notices take the room Undo and Factory Reset leave.
    footer_ = new QWidget(this);
    QWidget* configurations = controls_.Widget(kConfigurationsId);
    QWidget* undo = controls_.Widget(kUndoId);
    QWidget* reset = controls_.Widget(kFactoryResetId);
    QWidget* apply = controls_.Widget(kApplyId);
    QWidget* before = configurations->previousInFocusChain();
    band_->FitNotices(reset->geometry().bottom() + 1);
    const int contentBottom = tabControl_->geometry().bottom() + 1;
    const int rowBottom = std::max(configurations->geometry().bottom(), apply->geometry().bottom()) + 1;
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(configurations->x(), std::min(configurations->y(), apply->y()) - contentBottom,
                            canvas_->width() - apply->geometry().right() - 1, canvas_->height() - rowBottom);
    for (QWidget* button : {configurations, undo, reset, apply}) {
        button->setFixedSize(button->size());
        button->setParent(footer_);
    }
    row->addWidget(configurations);
    row->addStretch(1);
    row->addWidget(undo);
    row->addWidget(reset);
    row->addSpacing(12);
    row->addWidget(apply);
    footer_->setFixedHeight(canvas_->height() - contentBottom);
    canvas_->resize(canvas_->width(), contentBottom);
    // Tab reaches them last, in the order they stand.
    QWidget::setTabOrder(before, configurations);
    QWidget::setTabOrder(configurations, undo);
    QWidget::setTabOrder(undo, reset);
    QWidget::setTabOrder(reset, apply);
    return footer_;
}

void MainWindow::FitToScreen() {
    const QSize content(canvas_->width(), canvas_->height() + footer_->height());
    const int narrowest = footer_->layout()->minimumSize().width() + 40;
    setMinimumSize(std::min(narrowest, content.width()), std::min(footer_->height() + 160, content.height()));
    const QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        setMaximumSize(content);
        resize(content);
        return;
    }
    // What the window manager adds around the window, once it is known; a fair guess before.
    QSize frame = frameGeometry().size() - size();
    const bool frameKnown = isVisible() && !frame.isEmpty();
    if (!frameKnown) {
        frame = QSize(16, 40);
    }
    const QSize room = screen->availableGeometry().size() - frame;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    QSize fitted = content;
    // A scroll bar in one direction takes room from the other.
    for (int pass = 0; pass < 2; ++pass) {
        if (content.height() > room.height() && fitted.width() == content.width()) {
            fitted.rwidth() += bar;
        }
        if (fitted.width() > room.width() && fitted.height() == content.height()) {
            fitted.rheight() += bar;
        }
    }
    fitted = fitted.boundedTo(room);
    // Larger shows nothing more; smaller scrolls, down to the footer and a page's top.
    setMaximumSize(content.expandedTo(fitted));
    // The first fit opens the window as large as the screen lets it, up to all of it; then
    // the user's size stands as long as the screen holds it. Where the window opens is
    // the window manager's choice.
    if (!fitted_) {
        fitted_ = true;
        resize(fitted);
        if (!isVisible()) {
            // It opens centred on the screen with its frame, the frame's title bar on the
            // screen too (the position is the frame's; a top of 0 reads to some window
            // managers as no position at all).
            const QRect area = screen->availableGeometry();
            move(area.left() + std::max(0, (area.width() - fitted.width() - frame.width()) / 2),
                 area.top() + std::max(1, (area.height() - fitted.height() - frame.height()) / 2));
        }
    } else if (width() > room.width() || height() > room.height()) {
        resize(size().boundedTo(room));
    }
    if (frameKnown) {
        // A window shown partly off the screen goes where all of it is on the screen.
        const QRect area = screen->availableGeometry();
        const QSize outer = size() + frame;
        move(std::clamp(pos().x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
             std::clamp(pos().y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    }
}

SettingsPage* MainWindow::Page(int tab) const {
    switch (tab) {
        case kBasicTab: return basicPage_;
        case kAdvancedTab: return advancedPage_;
        case kButtonTab: return buttonPage_;
        case kPowerTab: return powerPage_;
        case kPairingTab: return pairPage_;
        default: return nullptr;
    }
}

QWidget* MainWindow::Control(int id) const {
    return controls_.Widget(id);
}

QString MainWindow::Text(int id) const {
    return band_->Text(id);
}


int MainWindow::SelectedTab() const {
    return tabControl_->Bar()->currentIndex();
}

void MainWindow::ShowPage(int tab) {
    for (int other = 0; other < kTabCount; ++other) {
        if (other != tab) {
            Page(other)->setVisible(false);
        }
    }
    if (SettingsPage* page = Page(tab)) {
        page->setVisible(true);
    }
    if (tab == kPairingTab) {
        pairPage_->PairButton()->setFocus();
    }
}

void MainWindow::ShowPairingTab() {
    dialog::LockableTabBar* bar = tabControl_->Bar();
    const QSignalBlocker blocker(bar);
    bar->setCurrentIndex(kPairingTab);
    ShowPage(kPairingTab);
}

void MainWindow::LeavePairingTab() {
    if (SelectedTab() != kPairingTab) {
        return;
    }
    dialog::LockableTabBar* bar = tabControl_->Bar();
    const QSignalBlocker blocker(bar);
    bar->setCurrentIndex(kBasicTab);
    ShowPage(kBasicTab);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Where the keyboard moves the focus, the content scrolls to show it; where the window
    // moves it (holding the controls, activation) it stays where the user looks.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* widget = static_cast<QWidget*>(watched);
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) &&
            canvas_ != nullptr && canvas_->isAncestorOf(widget)) {
            scroller_->ensureWidgetVisible(widget, 8, 8);
        }
    }
    // Enter on Configurations opens its menu, as Space does; the key goes to the button
    // itself, whatever the window's state after a dialog the menu opened. (Every event of
    // the program passes here: the type is looked at first.)
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    auto* configurations = controls_.Get<QPushButton>(kConfigurationsId);
    if (watched == configurations) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            configurations->showMenu();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The first time after it is shown that the window manager's frame is known, a frame
    // that leaves the screen (a manager that took the position for the inside's) comes
    // back onto it. Later moves are the user's.
    const QSize frame = frameGeometry().size() - size();
    if (!checkFrame_ || frame.isEmpty() || screen() == nullptr) {
        return;
    }
    checkFrame_ = false;
    const QRect area = screen()->availableGeometry();
    const QRect outer = frameGeometry();
    if (!area.contains(outer)) {
        move(std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
             std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    checkFrame_ = true;
    // Once shown, the window manager's frame is known, and the window may go to another screen.
    FitToScreen();
    if (windowHandle() != nullptr && !screenWatched_) {
        screenWatched_ = true;

        connect(windowHandle(), &QWindow::screenChanged, this, [this] { FitToScreen(); });
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter never presses a default button or closes the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // The window can be dragged from anywhere on its background.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
    }
    QDialog::mousePressEvent(event);
}

}  // namespace kestrova

#include "moc_main_window.cpp"
