#pragma once
// What every fuzz target needs before its first input: a Qt application, private XDG folders and
// user defaults, the in-memory keyring and no network. Called from LLVMFuzzerInitialize.
namespace FuzzEnvironment {
void setUp(int* argc, char*** argv);
}
