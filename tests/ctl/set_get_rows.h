// What kestrova-ctl set writes and get then reads, in the words of both: one table for
// the command alone and through a running window.
#pragma once

#include <QString>
#include <QTest>

// A constexpr table pairs one assignment for set with the key that get is asked for next and the
// exact text it must print, and SetThenGetRows hands the table to QtTest as data rows. The
// scenario names the setup a row runs under. The key stands apart from the assignment because a
// write may be checked through a narrower, wider or different key.
struct SetThenGet {
    const char* name;
    const char* scenario;
    const char* assignment;
    const char* key;
    const char* value;
};

// Several values come back in another form than they were written: 2000Hz reads as 2000, lift-off
// 2 as 2mm, next as NEXT. Setting only cpi.3.x expects 26000x1600, so the other axis must keep its
// 1600.
inline constexpr SetThenGet kSetThenGet[] = {
    {"cpi", "wired", "cpi.1=1250", "cpi.1", "1250"},
    {"cpi apart", "wired", "cpi.2=800x1600", "cpi.2.y", "1600"},
    {"one axis", "wired", "cpi.3.x=26000", "cpi.3", "26000x1600"},
    {"levels", "wired", "cpi.levels=2", "cpi.levels", "2"},
    {"lift-off", "wired", "lift-off=2", "lift-off", "2mm"},
    {"switch", "wired", "angle-snapping=on", "angle-snapping", "on"},
    {"LED", "wired", "led-on-lift-off=off", "led-on-lift-off", "off"},
    {"filter", "wired", "filter.middle=25", "filter.middle", "25"},
    {"SPDT", "wired", "spdt.right=safe", "spdt.right", "safe"},
    {"flags", "wired", "slamclick-filter=off", "slamclick-filter", "off"},
    {"report rate", "dongle", "report-rate=2000Hz", "report-rate", "2000"},
    {"timer", "wired", "deep-sleep=1", "deep-sleep", "1"},
    {"timer off", "wired", "power-saving=off", "power-saving", "off"},
    {"key with modifiers", "wired", "button.forward=Shift+CTRL+F5", "button.forward", "Shift+CTRL+F5"},
    {"keypad plus", "wired", "button.back=+", "button.back", "+"},
    {"fixed CPI", "wired", "button.middle=fixed:800x1600", "button.middle", "X: 800, Y: 1600"},
    {"fixed CPI caption", "wired", "button.wheel-up=CPI: 800", "button.wheel-up", "CPI: 800"},
    {"media", "dongle", "button.right=next", "button.right", "NEXT"},
    {"left-handed", "wired", "left-handed=on", "button.right", "LEFT CLICK"},
};

// Call it from a test's _data function, since QtTest takes columns and rows only there.
inline void SetThenGetRows() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    for (const SetThenGet& row : kSetThenGet) {
        QTest::newRow(row.name) << QString::fromUtf8(row.scenario) << QString::fromUtf8(row.assignment)
                                << QString::fromUtf8(row.key) << QString::fromUtf8(row.value);
    }
}
