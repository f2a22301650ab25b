/*
 * Gives typed names to the numbers that settings messages carry and declares the texts the panels
 * show for some of them. The enumerations and the `EnumInfo` specialisations further down must
 * agree: each specialisation pairs the enumerators with their spelled names for the generic code
 * of EnumTraits.h. The display lists hold text, not codes, so a caller that turns a list position
 * into a value has to know whether the two orders match.
 */
#pragma once
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"

#include <QStringList>
#include <QtGlobal>

// Setting values exchanged inside TLV and legacy messages; raw values are the wire values.

enum class StatusCode : quint8 { success = 0x00, failure = 0x01, invalid = 0xFF };
// The values are also the positions of the names in `dialonHeadsetLanaguages`, so Korean is 3 in
// both.
enum class LanguageCode : quint8 { english = 0, chinese = 1, japanese = 2, korean = 3, french = 4, german = 5, spanish = 6 };
enum class EQMode1 : quint8 { standard = 0, vocal = 1 };
// Counts from 1 where `EQMode1` counts from 0: a raw 1 is standard here and vocal there, so a
// value must be read with the enumeration that belongs to its message.
enum class EQMode2 : quint8 { standard = 1, vocal = 2 };
// Zero is normal, not the lowest volume, so raw values cannot be compared to find the louder one.
enum class PromptSoundVolume : quint32 { normal = 0, high = 1, low = 2 };
enum class PromptSoundType : quint8 { voice = 0, tone = 1, off = 2 };
enum class LinkStatus : quint8 { notStarted_1Device = 2, started_1Device = 3, started_2Devices = 4 };
// Raw values are minutes: 120 is the entry titled "2 h", and 0 the one titled "Never".
enum class AutoSleepTime : quint16 {
    sleep_15 = 15, sleep_30 = 30, sleep_60 = 60, sleep_120 = 120, sleep_240 = 240, sleep_360 = 360, sleep_480 = 480,
    sleep_0 = 0,
};
// The high half-byte tells touch (0) from button (1) and the low one gives the gesture: 0x12 is a
// long press of the button, 0x02 the same on the touch surface.
enum class OperationButton : quint8 {
    touchSingleClick = 0x00, touchDoubleClick = 0x01, touchLongPress = 0x02, touchTripleClick = 0x03,
    buttonSingleClick = 0x10, buttonDoubleClick = 0x11, buttonLongPress = 0x12, buttonTripleClick = 0x13,
};
enum class FunctionCode : quint8 {
    none = 0, playPause = 1, previousTrack = 2, nextTrack = 3, volumeUp = 4, volumeDown = 5, voiceAssistant = 6,
};
// Playing is 0xFF, not 1, so a raw byte must not be tested against 1.
enum class AudioStatus : quint8 { notPlaying = 0x00, playing = 0xFF };

// The display lists of the settings panels. The localised ones are built anew at every call, so
// they follow the application's current language.
namespace SettingLists {
QStringList dialonHeadsetLanaguages();
QStringList parlon2HeadsetLanaguages();
QStringList parlon3HeadsetLanaguages();
QStringList sleepTimes();
QStringList sleepTimeTitles();
QStringList voices();
QStringList prompts();
} // namespace SettingLists

// `#c` makes the enumerator's spelling its text, so renaming an enumerator changes its string too.
#define TARVO_CASE(E, c) EnumCase<E>{E::c, #c}
// The list is written by hand: an enumerator added above but left out here still compiles and is
// simply absent from `cases`.
template <> struct EnumInfo<StatusCode> {
    using E = StatusCode;
    static constexpr std::array cases{TARVO_CASE(E, success), TARVO_CASE(E, failure), TARVO_CASE(E, invalid)};
};
template <> struct EnumInfo<LanguageCode> {
    using E = LanguageCode;
    static constexpr std::array cases{TARVO_CASE(E, english), TARVO_CASE(E, chinese), TARVO_CASE(E, japanese),
        TARVO_CASE(E, korean), TARVO_CASE(E, french), TARVO_CASE(E, german), TARVO_CASE(E, spanish)};
};
template <> struct EnumInfo<EQMode1> {
    using E = EQMode1;
    static constexpr std::array cases{TARVO_CASE(E, standard), TARVO_CASE(E, vocal)};
};
template <> struct EnumInfo<EQMode2> {
    using E = EQMode2;
    static constexpr std::array cases{TARVO_CASE(E, standard), TARVO_CASE(E, vocal)};
};
template <> struct EnumInfo<PromptSoundVolume> {
    using E = PromptSoundVolume;
    static constexpr std::array cases{TARVO_CASE(E, normal), TARVO_CASE(E, high), TARVO_CASE(E, low)};
};
template <> struct EnumInfo<PromptSoundType> {
    using E = PromptSoundType;
    static constexpr std::array cases{TARVO_CASE(E, voice), TARVO_CASE(E, tone), TARVO_CASE(E, off)};
};
template <> struct EnumInfo<LinkStatus> {
    using E = LinkStatus;
    static constexpr std::array cases{TARVO_CASE(E, notStarted_1Device), TARVO_CASE(E, started_1Device),
        TARVO_CASE(E, started_2Devices)};
};
template <> struct EnumInfo<AutoSleepTime> {
    using E = AutoSleepTime;
    // Keeps the declaration order, with 0 last, so the cases are not sorted by value.
    static constexpr std::array cases{TARVO_CASE(E, sleep_15), TARVO_CASE(E, sleep_30), TARVO_CASE(E, sleep_60),
        TARVO_CASE(E, sleep_120), TARVO_CASE(E, sleep_240), TARVO_CASE(E, sleep_360), TARVO_CASE(E, sleep_480),
        TARVO_CASE(E, sleep_0)};
};
template <> struct EnumInfo<OperationButton> {
    using E = OperationButton;
    static constexpr std::array cases{TARVO_CASE(E, touchSingleClick), TARVO_CASE(E, touchDoubleClick),
        TARVO_CASE(E, touchLongPress), TARVO_CASE(E, touchTripleClick), TARVO_CASE(E, buttonSingleClick),
        TARVO_CASE(E, buttonDoubleClick), TARVO_CASE(E, buttonLongPress), TARVO_CASE(E, buttonTripleClick)};
};
template <> struct EnumInfo<FunctionCode> {
    using E = FunctionCode;
    static constexpr std::array cases{TARVO_CASE(E, none), TARVO_CASE(E, playPause), TARVO_CASE(E, previousTrack),
        TARVO_CASE(E, nextTrack), TARVO_CASE(E, volumeUp), TARVO_CASE(E, volumeDown), TARVO_CASE(E, voiceAssistant)};
};
template <> struct EnumInfo<AudioStatus> {
    using E = AudioStatus;
    static constexpr std::array cases{TARVO_CASE(E, notPlaying), TARVO_CASE(E, playing)};
};
#undef TARVO_CASE
