#pragma once

#include <cstdint>
#include <string_view>

namespace quill {

// The six texts a status cell can hold. They are compared by the rename run's summary and shown as
// they stand.
inline constexpr std::u16string_view kStatusUnprocessed = u"未处理";
inline constexpr std::u16string_view kStatusProcessed = u"已处理";
inline constexpr std::u16string_view kStatusSourceMissing = u"原文件不存在";
inline constexpr std::u16string_view kStatusTargetExists = u"新文件已存在";
inline constexpr std::u16string_view kStatusInvalidName = u"新文件名包含非法字符";
inline constexpr std::u16string_view kStatusUnknownError = u"出现未知错误";

enum class Status : uint8_t { Unprocessed, Processed, SourceMissing, TargetExists, InvalidName, UnknownError };

constexpr std::u16string_view statusText(Status status) {
    switch (status) {
        case Status::Unprocessed: return kStatusUnprocessed;
        case Status::Processed: return kStatusProcessed;
        case Status::SourceMissing: return kStatusSourceMissing;
        case Status::TargetExists: return kStatusTargetExists;
        case Status::InvalidName: return kStatusInvalidName;
        case Status::UnknownError: return kStatusUnknownError;
    }
    return kStatusUnknownError;
}

}  // namespace quill
