#pragma once
// The two private drag formats of the history strip. Each carries one upper-case UUID.
namespace zeduv::HistoryDragTypes {
inline constexpr const char* entryID = "com.zeduv.entry.id";
inline constexpr const char* folderID = "com.zeduv.folder.id";
}  // namespace zeduv::HistoryDragTypes
