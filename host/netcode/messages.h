#pragma once
// The netcode commands' texts: usage and help lines, error lines and log lines, each in one place
// so that the tests and the README quote exactly what a user sees. Placeholders in braces are
// filled with host::fill() (core/messages.h).
//
// Index of this file:
// [SECTION] bpm_install
// [SECTION] sim message
// [SECTION] The netcode client's log, read back
namespace tarvel::netcode_host::text {

//-----------------------------------------------------------------------------
// [SECTION] bpm_install
//-----------------------------------------------------------------------------
inline constexpr char kInstallName[] = "bpm_install";
inline constexpr char kInstallUsage[] = "bpm_install PACKAGE_ID";
inline constexpr char kInstallHelp[] =
    "installs a package's module into the plugins folder after a delay (does not load it)";
inline constexpr char kUnknownPackage[] = "bpm_install: unknown package id '{id}' (known: {known})";
inline constexpr char kNoPackageFile[] = "bpm_install: package {id} has no file {file}";
inline constexpr char kInstalling[] =
    "bpm_install: installing package {id} ({file}), ready in {seconds} s";
inline constexpr char kAlreadyInstalling[] = "bpm_install: package {id} is already being installed";
inline constexpr char kInstalled[] = "bpm_install: installed package {id} as {file}";
inline constexpr char kInstallFailed[] = "bpm_install: could not install package {id}: {reason}";

//-----------------------------------------------------------------------------
// [SECTION] sim message
//-----------------------------------------------------------------------------
// The rest of the `sim` family: core/host.cpp, sim/commands.cpp.
inline constexpr char kMessageName[] = "sim message";
inline constexpr char kMessageUsage[] = "sim message SENDER CLASS [CONTENT...]";
inline constexpr char kMessageHelp[] =
    "delivers a netcode message from player SENDER (0: no sender) to plug-in class CLASS";
inline constexpr char kNoSuchPlayer[] = "sim message: no player named '{name}' in the current game";
inline constexpr char kNoChannel[] =
    "sim message: {cvar} does not exist (NetcodePlugin is not loaded)";
// The SENDER word for a message without a sender.
inline constexpr char kNoSender[] = "0";
// What NetcodePlugin sets for one message (the format the netcode client parses), and where.
inline constexpr char kMessageText[] = "[{class}][{sender}]{content}";
inline constexpr char kMessageInCvar[] = "NETCODE_Message_In";

//-----------------------------------------------------------------------------
// [SECTION] The netcode client's log, read back
//-----------------------------------------------------------------------------
// The block the client writes for a message it parsed (netcode/client_log.h).
inline constexpr char kParsedHeading[] = "Parsed message:\n";
inline constexpr char kParsedClass[] = "PluginClassName: ";
inline constexpr char kParsedSender[] = "Sender: ";
inline constexpr char kParsedContent[] = "MessageContent: ";

}  // namespace tarvel::netcode_host::text
