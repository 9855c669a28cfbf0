// Where test programs find the fixture files the build generated for them.
#pragma once
#include <string>

// Full Windows path of a generated fixture (from the TESSARY_FIXTURES
// folder that ctest passes in); empty when the variable is missing.
std::string FixturePath(const char* name);

// The whole file, or empty when it cannot be read.
std::string ReadFixture(const char* name);
// The whole file at a Windows path, or empty when it cannot be read.
std::string ReadWholeFile(const wchar_t* path);
