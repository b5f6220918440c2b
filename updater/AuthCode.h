#pragma once

#include <string>

namespace updater
{

constexpr size_t kAuthCodeLength = 21;

// The authorisation code of an update server and path: 21 characters made
// from the MD5 digest of a fixed text, the server and the path. Whatever
// writes "Updater.ini" makes its code with this same function.
std::string ComputeAuthCode(const std::string& server, const std::string& path);
// Exact comparison, letter case included.
bool CheckAuthCode(const std::string& server, const std::string& path, const std::string& code);

} // namespace updater
