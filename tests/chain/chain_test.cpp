// The whole chain, as the README's first command runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Temporary files (the service's private folder among them) go to `tmp`.
ProcessResult Turtle2pdf(const std::vector<std::string>& args, const std::string& build,
                         const std::string& tmp) {
  std::vector<std::string> argv = {TURTLE2PDF_SCRIPT};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.env = {"TURTLE2PDF_BUILD=" + build, "TMPDIR=" + tmp};
  options.timeoutSeconds = 120;
  return RunProcess(argv, options);
}

bool Answers(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

void WriteProgram(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
}

// A build folder, stamped as up to date (for years, so that no package
// installed meanwhile changes that) so that turtle2pdf builds nothing in it,
// whose configure step chose a free port. Its quillar only asks the
// service there for its form and keeps the status line as the "PDF": enough
// to see where turtle2pdf put the service.
class BuildForAnotherAddress {
 public:
  BuildForAnotherAddress() : port(FreePort()) {
    for (const char* folder : {"compiler", "quillar", "service"}) {
      fs::create_directory(dir / folder);
    }
    fs::create_symlink(BUILD_DIR "/compiler/compiler", dir / "compiler/compiler");
    fs::create_symlink(BUILD_DIR "/service/conversion-service", dir / "service/conversion-service");
    WriteProgram(dir / "quillar/quillar",
                 "#!/bin/bash\n"
                 "exec 3<>/dev/tcp/127.0.0.1/" +
                     std::to_string(port) +
                     " || exit 1\n"
                     "printf 'GET / HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\n\\r\\n' >&3\n"
                     "head -n 1 <&3 > \"$2\"\n");
    WriteFile(dir / "CMakeCache.txt", "");
    WriteFile(dir / "service-address", "127.0.0.1:" + std::to_string(port) + "\n");
    WriteFile(dir / "turtle2pdf-built", "");
    fs::last_write_time(dir / "turtle2pdf-built",
                        fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 10));
  }
  void ReplaceService(const std::string& script) {
    fs::remove(dir / "service/conversion-service");
    WriteProgram(dir / "service/conversion-service", script);
  }

  TempDir dir;
  const int port;
};

TEST(Chain, DrawsAnExampleIntoAPdf) {
  TempDir dir;
  WriteFile(dir / "square.turtle", *ReadFile(EXAMPLES_DIR "/square.turtle"));
  ProcessResult run = Turtle2pdf({dir / "square.turtle"}, BUILD_DIR, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("PDF written to: " + dir / "square.pdf"), std::string::npos) << run.out;
  EXPECT_TRUE(ReadFile(dir / "square.ps"));

  // The square's left side runs up from the start at (300, 400), in red.
  ASSERT_EQ(RunProcess({"/usr/bin/pdftoppm", "-r", "72", "-x", "299", "-y", "342", "-W", "3", "-H",
                        "1", "-singlefile", dir / "square.pdf", dir / "strip"})
                .status,
            0);
  std::string ppm = *ReadFile(dir / "strip.ppm");
  std::string pixels = ppm.substr(ppm.size() - 9);
  EXPECT_EQ(static_cast<unsigned char>(pixels[3]), 255);  // the middle pixel is red
  EXPECT_LT(static_cast<unsigned char>(pixels[4]), 60);
  EXPECT_LT(static_cast<unsigned char>(pixels[5]), 60);

  WriteFile(dir / "broken.turtle", "WH 3 [ ]");
  ProcessResult broken =
      Turtle2pdf({dir / "broken.turtle", dir / "broken.pdf"}, BUILD_DIR, dir.path());
  EXPECT_NE(broken.status, 0);
  EXPECT_EQ(broken.out, "syntax error\r\n");
  EXPECT_NE(broken.err.find("could not be compiled"), std::string::npos) << broken.err;
  EXPECT_FALSE(ReadFile(dir / "broken.pdf"));
}

TEST(Chain, StartsTheServiceWhereTheBuildSaysAndStopsItAfterwards) {
  BuildForAnotherAddress build;
  TempDir dir;
  WriteFile(dir / "square.turtle", *ReadFile(EXAMPLES_DIR "/square.turtle"));
  ASSERT_FALSE(Answers(build.port));

  ProcessResult run = Turtle2pdf({dir / "square.turtle"}, build.dir.path(), dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(dir / "square.pdf"), "HTTP/1.1 200 OK\r\n");
  EXPECT_FALSE(Answers(build.port));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"square.pdf", "square.ps", "square.turtle"}));

  // Stopped while it may still be starting, when the drawing does not compile.
  for (int i = 0; i < 5; ++i) {
    WriteFile(dir / "broken.turtle", "VW");
    ProcessResult broken = Turtle2pdf({dir / "broken.turtle"}, build.dir.path(), dir.path());
    EXPECT_EQ(broken.status, 1) << broken.err;
    EXPECT_FALSE(broken.timedOut);
    EXPECT_FALSE(Answers(build.port));
  }
}

TEST(Chain, SaysWhyTheServiceDidNotStart) {
  BuildForAnotherAddress build;
  build.ReplaceService("#!/bin/sh\necho 'cannot listen on that address' >&2\nexit 1\n");
  TempDir dir;
  WriteFile(dir / "square.turtle", *ReadFile(EXAMPLES_DIR "/square.turtle"));
  ProcessResult run = Turtle2pdf({dir / "square.turtle"}, build.dir.path(), dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "turtle2pdf: the conversion service did not start:\ncannot listen on that address\n");
  EXPECT_FALSE(ReadFile(dir / "square.pdf"));
}

}  // namespace
