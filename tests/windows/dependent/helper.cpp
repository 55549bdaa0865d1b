// TarvelHelper.dll: a DLL of a plug-in's own, which DependentProbe.dll imports. It lies next to
// the module in the plugins folder, where neither the host's folder nor the system's is.
extern "C" __declspec(dllexport) int tarvelHelperAnswer() {
    return 42;
}
