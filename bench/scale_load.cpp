// Load for bench/scale: a number of clients at once, each uploading the
// same PostScript file and downloading its PDF again and again for a given
// time. Prints the round trips per second and the failures.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The path of the PDF linked from an answer page, or empty.
std::string LinkedPath(const std::string& page) {
  size_t start = page.find("/tgetfile/");
  size_t end = start == std::string::npos ? start : page.find('"', start);
  return end == std::string::npos ? "" : page.substr(start, end - start);
}

bool RoundTrip(httplib::Client& client, const std::string& postscript) {
  httplib::MultipartFormDataItems form = {
      {"inputfile", postscript, "drawing.ps", "application/postscript"}};
  auto answer = client.Post("/convert.cgi", form);
  if (!answer || answer->status != 200) return false;
  std::string path = LinkedPath(answer->body);
  if (path.empty()) return false;
  auto pdf = client.Get(path);
  return pdf && pdf->status == 200 && pdf->body.rfind("%PDF-", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: scale_load HOST PORT FILE CLIENTS SECONDS\n";
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::stoi(argv[2]);
  std::ifstream file(argv[3], std::ios::binary);
  const std::string postscript((std::istreambuf_iterator<char>(file)), {});
  const int clients = std::stoi(argv[4]);
  const auto length = std::chrono::seconds(std::stoi(argv[5]));

  std::atomic<long> done{0}, failed{0};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + length;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      httplib::Client client(host, port);
      client.set_read_timeout(std::chrono::seconds(120));
      while (std::chrono::steady_clock::now() < end) {
        if (RoundTrip(client, postscript)) {
          ++done;
        } else {
          ++failed;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << done / seconds << " " << failed << std::endl;
}
