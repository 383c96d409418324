/*
 * Turns a Qt key event into a Windows virtual-key code by range arithmetic and table lookup.
 * VirtualKeyOfEvent picks one of two routes: a native key goes to FromKeysym, and without one the
 * Qt key and its keypad flag go to FromQtKey. Both handle contiguous ranges by offset and leave
 * the remaining keys to Find, which gives 0 for a key its table does not list.
 */
#include "key_events.h"

#include <QKeyEvent>

namespace kestrova {

namespace {

// One table row. The same field holds a keysym in kKeysyms and a Qt::Key in the two Qt tables, so
// a row cannot be moved between them without translating its key.
struct KeyCode {
    std::uint32_t key;  // an X keysym or a Qt::Key
    std::uint16_t virtualKey;
};

// X keysyms (US layout for the punctuation and shifted digits) to virtual-key codes;
// letters, digits, F-keys and keypad digits are ranges, handled apart.
constexpr KeyCode kKeysyms[] = {
    {0xff08, 0x08}, {0xff09, 0x09}, {0xfe20, 0x09}, {0xff0b, 0x0C}, {0xff0d, 0x0D}, {0xff8d, 0x0D},
    {0xff13, 0x13}, {0xffe5, 0x14}, {0xff1b, 0x1B}, {0x0020, 0x20},
    {0xff55, 0x21}, {0xff56, 0x22}, {0xff57, 0x23}, {0xff50, 0x24},
    {0xff51, 0x25}, {0xff52, 0x26}, {0xff53, 0x27}, {0xff54, 0x28},
    {0xff60, 0x29}, {0xff61, 0x2C}, {0xff62, 0x2B}, {0xff63, 0x2D}, {0xffff, 0x2E}, {0xff6a, 0x2F},
    // The keypad with Num Lock off acts as the editing keys.
    {0xff9e, 0x2D}, {0xff9f, 0x2E}, {0xff95, 0x24}, {0xff9c, 0x23}, {0xff9a, 0x21}, {0xff9b, 0x22},
    {0xff96, 0x25}, {0xff97, 0x26}, {0xff98, 0x27}, {0xff99, 0x28}, {0xff9d, 0x0C},
    {0xffeb, 0x5B}, {0xffec, 0x5C}, {0xff67, 0x5D},
    {0xffaa, 0x6A}, {0xffab, 0x6B}, {0xffad, 0x6D}, {0xffae, 0x6E}, {0xffaf, 0x6F},
    {0xff7f, 0x90}, {0xff14, 0x91},
    {0xffe1, 0xA0}, {0xffe2, 0xA1}, {0xffe3, 0xA2}, {0xffe4, 0xA3}, {0xffe9, 0xA4}, {0xffea, 0xA5},
    {0xfe03, 0xA5},  // AltGr
    {0x1008ff26, 0xA6}, {0x1008ff27, 0xA7}, {0x1008ff29, 0xA8}, {0x1008ff11, 0xAE}, {0x1008ff13, 0xAF},
    {0x003b, 0xBA}, {0x003a, 0xBA}, {0x003d, 0xBB}, {0x002b, 0xBB}, {0x002c, 0xBC}, {0x003c, 0xBC},
    {0x002d, 0xBD}, {0x005f, 0xBD}, {0x002e, 0xBE}, {0x003e, 0xBE}, {0x002f, 0xBF}, {0x003f, 0xBF},
    {0x0060, 0xC0}, {0x007e, 0xC0}, {0x005b, 0xDB}, {0x007b, 0xDB}, {0x005c, 0xDC}, {0x007c, 0xDC},
    {0x005d, 0xDD}, {0x007d, 0xDD}, {0x0027, 0xDE}, {0x0022, 0xDE},
    {0x0021, 0x31}, {0x0040, 0x32}, {0x0023, 0x33}, {0x0024, 0x34}, {0x0025, 0x35},
    {0x005e, 0x36}, {0x0026, 0x37}, {0x002a, 0x38}, {0x0028, 0x39}, {0x0029, 0x30},
};

// Qt keys where no keysym is given; modifiers count as the left-hand key.
constexpr KeyCode kQtKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Select, 0x29}, {Qt::Key_Print, 0x2C},
    {Qt::Key_Execute, 0x2B}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B}, {Qt::Key_Super_L, 0x5B}, {Qt::Key_Super_R, 0x5C}, {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Shift, 0xA0}, {Qt::Key_Control, 0xA2}, {Qt::Key_Alt, 0xA4}, {Qt::Key_AltGr, 0xA5},
    {Qt::Key_Back, 0xA6}, {Qt::Key_Forward, 0xA7}, {Qt::Key_Refresh, 0xA8},
    {Qt::Key_VolumeDown, 0xAE}, {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE}, {Qt::Key_Exclam, 0x31}, {Qt::Key_At, 0x32}, {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34}, {Qt::Key_Percent, 0x35}, {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37}, {Qt::Key_Asterisk, 0x38}, {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_ParenRight, 0x30},
};

// Keypad keys that Qt reports with the keypad modifier.
constexpr KeyCode kQtKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Slash, 0x6F}, {Qt::Key_Enter, 0x0D},
};

// Scans the table in order and takes the first match. No row maps to 0, which leaves 0 free to
// mean "not listed". The size is deduced from the array, so a table can grow without a count to
// keep in step.
template <std::size_t N>
std::uint16_t Find(const KeyCode (&table)[N], std::uint32_t key) {
    for (const KeyCode& entry : table) {
        if (entry.key == key) {
            return entry.virtualKey;
        }
    }
    return 0;
}

std::uint16_t FromKeysym(std::uint32_t keysym) {
    // Both letter cases give the same code: 'a' (0x61) and 'A' (0x41) both become 0x41.
    if (keysym >= 'a' && keysym <= 'z') return static_cast<std::uint16_t>(keysym - 'a' + 0x41);
    if (keysym >= 'A' && keysym <= 'Z') return static_cast<std::uint16_t>(keysym);
    // Digits of the main row keep their value, as their virtual-key codes equal their ASCII codes.
    if (keysym >= '0' && keysym <= '9') return static_cast<std::uint16_t>(keysym);
    // Keypad 5 is 0xffb5 and becomes 0x65, distinct from 0x35 for the 5 of the main row.
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return static_cast<std::uint16_t>(keysym - 0xffb0 + 0x60);  // KP_0..9
    // F5 is 0xffc2, four above F1, and becomes 0x74.
    if (keysym >= 0xffbe && keysym <= 0xffd5) return static_cast<std::uint16_t>(keysym - 0xffbe + 0x70);  // F1..F24
    return Find(kKeysyms, keysym);
}

std::uint16_t FromQtKey(int key, bool keypad) {
    // The keypad is tested first because Qt uses the same key value for both blocks: Key_5 gives
    // 0x65 with the flag and 0x35 without it.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(key - Qt::Key_0 + 0x60);
        // A keypad key missing from this table falls through to the general lookups below, so
        // Key_Left with the keypad flag still gives 0x25.
        if (const std::uint16_t code = Find(kQtKeypadKeys, static_cast<std::uint32_t>(key))) return code;
    }
    // Qt reports letters by their upper-case value, so one range is enough here.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint16_t>(key - Qt::Key_A + 0x41);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(key - Qt::Key_0 + 0x30);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::uint16_t>(key - Qt::Key_F1 + 0x70);
    return Find(kQtKeys, static_cast<std::uint32_t>(key));
}

}  // namespace

std::uint16_t VirtualKeyOfEvent(const QKeyEvent& event) {
    // A nonzero native key settles the result: if FromKeysym does not know it, the answer is 0 and
    // the Qt key is not tried.
    if (event.nativeVirtualKey() != 0) {
        return FromKeysym(event.nativeVirtualKey());
    }
    return FromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

}  // namespace kestrova
