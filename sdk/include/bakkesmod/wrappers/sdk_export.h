#pragma once
// Symbol visibility for the SDK boundary.
//
// SDK_API marks what the SDK library (pluginsdk) implements and exports; the host and every module
// import it. BAKKESMOD_PLUGIN_EXPORT marks what a module itself exports to the host: its
// registration record, its entry functions and its copy of the BakkesModPlugin base.
#if defined(_WIN32)
#if defined(PLUGINSDK_BUILD)
#define SDK_API __declspec(dllexport)
#else
#define SDK_API __declspec(dllimport)
#endif
#define BAKKESMOD_PLUGIN_EXPORT __declspec(dllexport)
#else
#define SDK_API __attribute__((visibility("default")))
#define BAKKESMOD_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
