#pragma once
// Which addresses the application may talk to for its own web services (the usage ping, the
// update feed): https anywhere, plain http only to this machine (127.0.0.0/8, ::1, localhost).
// Addresses with user information are refused.
#include <QUrl>

namespace zeduv::EndpointPolicy {
bool isLoopbackHost(const QString& host);
bool isAllowed(const QUrl& url);
}  // namespace zeduv::EndpointPolicy
