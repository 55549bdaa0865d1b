#pragma once
// Why a file a user asked for was not written: the rest of a "not written: {why}" line (the
// front ends and the commands say which file). Placeholders in braces are filled with
// host::fill() (core/messages.h).
namespace tarvel::files::text {

inline constexpr char kCannotCreate[] = "cannot create a file in {folder}: {why}";
inline constexpr char kNotAFile[] = "{file} is a device, a pipe or a socket, not a file to replace";
inline constexpr char kWriteFailed[] = "writing failed: {why}";
inline constexpr char kCloseFailed[] = "closing failed: {why}";
inline constexpr char kRenameFailed[] = "cannot put it in place: {why}";

}  // namespace tarvel::files::text
