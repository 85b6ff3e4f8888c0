// conversion-zygote: Ghostscript initialised once and forked per job, for
// the conversion service, which starts it with its end of a socket pair
// as descriptor 3. Usage: conversion-zygote --paper a4|letter --work DIR
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "zygote.h"
#include "zygote_protocol.h"

int main(int argc, char** argv) {
  std::string paper = "a4", work = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--paper") paper = argv[i + 1];
    if (flag == "--work") work = argv[i + 1];
  }
  ::signal(SIGPIPE, SIG_IGN);
  zygote::Zygote server(paper == "letter" ? "letter" : "a4");
  zygote::Hello hello;
  std::string why;
  hello.ok = server.Start(work, why);
  zygote::Fill(hello.why, why);
  zygote::Fill(hello.warmedIn, server.warmedIn());
  if (!zygote::Send(zygote::kControlFd, hello) || !hello.ok) return 1;
  // Its interpreters hold no job's data and write no file: tearing them
  // down would only keep the service waiting as it stops.
  ::_exit(server.Serve(zygote::kControlFd));
}
