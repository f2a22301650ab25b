#pragma once

// exit() called by a library on the run log's own threads, as a test asks: linked into a test
// program only (it puts wrappers of the C library's write() and poll() into the program, which the
// program's own code calls first). The application has no hook for it.
namespace RunLogThreadExit {

// The run log's writer calls exit(status) as it next writes into a file (the lines it is writing
// then not written yet), or its reader as it next waits for something to read (once it has read
// what woke it).
void ask(bool writer, int status);

} // namespace RunLogThreadExit
