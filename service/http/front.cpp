#include "front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "client_key.h"
#include "text.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library's memory per connection holds the request head: 64 KiB of
// it, the parsed fields and the answer's head. A longer head is refused by
// the library itself, also with 431.
constexpr size_t kConnectionMemory = 96 << 10;
// Idle time while an answer is sent; reading has deadlines of its own.
constexpr unsigned kSendTimeoutSeconds = 30;
constexpr size_t kStreamBlock = 64 << 10;  // asked of a streamed body at a time
constexpr std::chrono::milliseconds kLastAnswers{1000};

// `reply` as bytes on the wire, for a connection the library cannot answer
// any more: in the middle of its body.
std::string OnTheWire(const HttpReply& reply) {
  const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(reply.status));
  std::string wire = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
  bool typed = false;
  for (const auto& [name, value] : reply.headers) {
    typed = typed || EqualsIgnoringCase(name, MHD_HTTP_HEADER_CONTENT_TYPE);
    wire += name + ": " + value + "\r\n";
  }
  if (!typed) wire += "Content-Type: text/html; charset=utf-8\r\n";
  return wire + "Content-Length: " + std::to_string(reply.body.size()) +
         "\r\nConnection: close\r\n\r\n" + reply.body;
}

// An answer's body in memory, handed to the library, which frees it once
// sent: no copy of it is made, and it is counted until then.
struct SentBody {
  std::string bytes;
  Budget::Hold hold;
};

void FreeBody(void* body) { delete static_cast<SentBody*>(body); }

// A body made as it is sent, in blocks of kStreamBlock that the library holds.
struct SentStream {
  std::shared_ptr<ReplyStream> stream;
  Budget::Hold hold;
};

ssize_t ReadStream(void* stream, uint64_t, char* out, size_t most) {
  long made = static_cast<SentStream*>(stream)->stream->Read(out, most);
  if (made > 0) return made;
  return made == 0 ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
}

void FreeStream(void* stream) { delete static_cast<SentStream*>(stream); }

Budget::Hold Charge(Budget* memory, size_t bytes, const std::string& client) {
  return memory ? memory->Charge(bytes, client) : Budget::Hold();
}

std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char text[INET6_ADDRSTRLEN] = "";
  if (!info || !info->client_addr) return text;
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  else if (address->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  return text;
}

ClientWatch::Client* ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ClientWatch::Client*>(info->socket_context) : nullptr;
}

}  // namespace

struct Front::Exchange {
  Clock::time_point start = Clock::now();
  std::string target;  // as received
  ClientWatch::Client* client = nullptr;
  bool headRead = false;
  bool handed = false;
  HttpRequest request;
  FileDescriptor bodyFile;  // until the body is whole and mapped
  Budget::Hold bodyHold;    // the body file's place in the budget
  Budget::Hold sentHold;    // the served file's, until the answer is sent
  // Says that the client wants memory for an answer, until it is sent, so
  // that a client holding more than half keeps to its half meanwhile.
  Budget::Hold wanting;
  std::shared_ptr<void> held;          // what the answer holds (HttpReply::held), until then
  std::function<void()> sent;          // HttpReply::sent, once the whole answer went out
  DiskReservations::Reservation room;  // for the body, until the answer
  bool bodyLost = false;               // a write of it failed
  std::optional<HttpReply> reply;      // made by a worker
  int status = 0;                      // 0 until answered here
  uint64_t bytes = 0;
};

Front::Front(FrontSettings settings, RequestHandler& handler)
    : settings_(std::move(settings)),
      handler_(handler),
      watch_(settings_.watch,
             [observer = settings_.observer] {
               if (observer) observer->Refused(Reason::kSlowClient);
             }),
      peers_(settings_.maxPerPeer),
      disk_(settings_.bodyFolder),
      closer_(settings_.linger, settings_.descriptors.closing),
      workers_(settings_.workers) {}

Front::~Front() { Stop(); }

int Front::Bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  for (addrinfo* address = found; address && !listener_.valid(); address = address->ai_next) {
    FileDescriptor fd(::socket(address->ai_family,
                               address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                               address->ai_protocol));
    if (!fd.valid()) continue;
    int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.get(), address->ai_addr, address->ai_addrlen) == 0 &&
        ::listen(fd.get(), SOMAXCONN) == 0)
      listener_ = std::move(fd);
  }
  ::freeaddrinfo(found);
  if (!listener_.valid()) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool Front::Start() {
  const size_t connections = settings_.descriptors.connections;
  // The library gets each connection from the gate, once its first head is in.
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
          MHD_USE_NO_LISTEN_SOCKET,
      0, &Front::Admit, this, &Front::Access, this, MHD_OPTION_URI_LOG_CALLBACK,
      &Front::StartExchange, this, MHD_OPTION_NOTIFY_COMPLETED, &Front::EndExchange, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Front::Notify, this, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, kSendTimeoutSeconds,
      // The gate keeps to `connections`. The library's own limit must never
      // be reached: a connection added from another thread beyond it
      // deadlocks libmicrohttpd 0.9.75's thread, and in a burst the gate
      // can hand over more than its count shows (a connection is counted
      // once the library's thread has taken it).
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings_.descriptors.all),
      MHD_OPTION_END);
  if (!daemon_) return false;
  FrontObserver* observer = settings_.observer;
  GateHooks hooks{
      // Held in the gate or open in the library, a connection counts once.
      [this, observer, connections](const sockaddr* address, size_t held) {
        if (held + watch_.open() >= connections) return GateAdmission::kClose;
        const GateAdmission admission = peers_.Gate(address);
        if (admission != GateAdmission::kTake && observer) observer->Refused(Reason::kPerPeer);
        return admission;
      },
      [this](FileDescriptor socket) { TurnAway(std::move(socket)); },
      [this](const sockaddr* address, bool refused) {
        refused ? peers_.RefusedLeft(address) : peers_.Closed(address);
      },
      [this](std::string_view bytes) { return HeadIsWhole(bytes, settings_.head); },
      [this](Arrival arrival) { Arrived(std::move(arrival)); },
      [observer] {
        if (observer) observer->Refused(Reason::kSlowClient);
      },
  };
  // Room for the head, for an empty line before it, and one byte to tell
  // a head that is too long.
  gate_ = std::make_unique<HeadGate>(std::move(listener_), settings_.watch.headTimeout,
                                     settings_.head.maxHeadBytes + 3, std::move(hooks));
  return true;
}

// The library's own answers to a malformed head lack the service's headers,
// and it cuts a field value at a NUL before it can be looked at: such a
// head, and any the front would refuse, is answered here, from its bytes.
// A head taken is read here alone, and goes with its connection to the
// library, whose calls find it by the connection's descriptor.
void Front::Arrived(Arrival arrival) try {
  RawHead head = ReadRawHead(arrival.head, settings_.head);
  const sockaddr* address = reinterpret_cast<const sockaddr*>(&arrival.address);
  // Past the limit of its address: refused in its head's terms.
  if (arrival.refused && !head.check.refusal) head.check.refusal = Reason::kPerPeer;
  if (!head.check.refusal) {
    const int fd = arrival.socket.Release();
    {
      std::lock_guard lock(headsMutex_);
      heads_.insert_or_assign(fd, std::move(head));
    }
    // Closed by the library when it cannot take it. Only this thread hands
    // it descriptors, so none can take this one's number meanwhile.
    if (MHD_add_connection(daemon_, fd, address, arrival.addressLength) != MHD_YES) TakeHead(fd);
    return;
  }
  CountHeadTooLarge(*head.check.refusal);
  Exchange exchange;
  exchange.target = head.target;
  exchange.request.method = head.method;
  exchange.request.headers = head.fields;
  exchange.request.path = SplitTarget(head.target).path;
  const HttpReply reply =
      handler_.Refuse(exchange.request, HeadProblem(*head.check.refusal, settings_.head));
  AnswerAndClose(arrival.socket.get(), reply, head.method);
  exchange.status = reply.status;
  exchange.bytes = reply.body.size();
  Log(exchange);
  if (settings_.observer) settings_.observer->Answered(exchange.target, exchange.status);
} catch (const std::bad_alloc&) {
  // The connection is closed unanswered, as by the library's callbacks.
}

void Front::AnswerAndClose(int fd, const HttpReply& reply, const std::string& method) {
  std::string bytes = OnTheWire(reply);
  // The answer to HEAD says the page's length but leaves the page out.
  if (method == "HEAD") bytes.resize(bytes.size() - reply.body.size());
  // A small page into an empty send buffer: what does not fit is dropped.
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  closer_.Take(fd);
}

void Front::TurnAway(FileDescriptor socket) try {
  const HttpRequest unknown;  // its head has not come
  Exchange exchange;
  const HttpReply reply = handler_.Refuse(unknown, {Reason::kPerPeer});
  AnswerAndClose(socket.get(), reply, "");
  exchange.status = reply.status;
  exchange.bytes = reply.body.size();
  Log(exchange);
} catch (const std::bad_alloc&) {
  // Closed unanswered.
}

void Front::CountHeadTooLarge(Reason refusal) const {
  if (settings_.observer && (refusal == Reason::kTooManyFields || refusal == Reason::kHeadTooLong))
    settings_.observer->Refused(refusal);
}

void Front::StopListening() {
  if (gate_) gate_->StopListening();
}

void Front::CloseUnfinished() {
  if (gate_) gate_->CloseHeld();
  const HttpRequest unknown;  // the refusal goes to any client sending a body
  watch_.CutUnfinished(OnTheWire(handler_.Refuse(unknown, {Reason::kStoppedMidUpload})));
}

void Front::Stop() {
  if (!daemon_) return;
  StopListening();
  CloseUnfinished();
  gate_.reset();  // hands the library nothing more
  // The library must not stop while a connection waits suspended for its answer.
  workers_.Finish();
  // The answers just made (the 503s of conversions stopped among them) get
  // a moment to go out.
  for (auto until = Clock::now() + kLastAnswers; !Idle() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

// The library's callbacks must not throw: out of memory, the connection
// is dropped (nullptr, MHD_NO), and the service goes on.
void* Front::StartExchange(void*, const char* target, MHD_Connection* connection) try {
  auto* exchange = new Exchange;
  exchange->target = target ? target : "";
  exchange->client = ClientOf(connection);
  return exchange;
} catch (const std::bad_alloc&) {
  return nullptr;
}

MHD_Result Front::Access(void* self, MHD_Connection* connection, const char*, const char*,
                         const char*, const char* data, size_t* size, void** slot) try {
  auto* front = static_cast<Front*>(self);
  auto* exchange = static_cast<Exchange*>(*slot);
  if (!exchange) return MHD_NO;
  if (!exchange->headRead) return front->ReadHead(connection, *exchange);
  if (*size > 0) {
    front->StoreBody(*exchange, std::string_view(data, *size));
    *size = 0;
    return MHD_YES;
  }
  if (exchange->reply) return front->Answer(connection, *exchange, std::move(*exchange->reply));
  if (exchange->handed) return MHD_YES;
  return front->Handle(connection, *exchange);
} catch (const std::bad_alloc&) {
  return MHD_NO;
}

void Front::StoreBody(Exchange& exchange, std::string_view bytes) {
  if (!watch_.BodyRead(exchange.client, bytes.size())) return;
  while (!exchange.bodyLost && !bytes.empty()) {
    ssize_t n = ::write(exchange.bodyFile.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // What still comes is read and dropped; the answer says why.
    exchange.bodyLost = n <= 0;
    if (n <= 0) break;
    exchange.room.Wrote(static_cast<uint64_t>(n));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::optional<RawHead> Front::TakeHead(int fd) {
  std::lock_guard lock(headsMutex_);
  auto node = heads_.extract(fd);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

MHD_Result Front::ReadHead(MHD_Connection* connection, Exchange& exchange) {
  exchange.headRead = true;
  HttpRequest& request = exchange.request;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info) request.clientFd = info->connect_fd;
  // The head the gate took for the connection; one request a connection,
  // so that there is no other.
  std::optional<RawHead> head = info ? TakeHead(info->connect_fd) : std::nullopt;
  if (!head) {
    request.path = SplitTarget(exchange.target).path;
    return Answer(connection, exchange, handler_.Refuse(request, {Reason::kMalformedHead}));
  }
  request.method = std::move(head->method);
  request.headers = std::move(head->fields);
  const HeadCheck check = head->check;
  RequestTarget target = SplitTarget(exchange.target);
  request.path = std::move(target.path);
  request.query = std::move(target.query);
  request.peer = PeerOf(connection);
  request.client = ClientKey(request.peer, request.headers, settings_.trustedProxy);
  request.files = settings_.files;
  request.memory = settings_.memory;
  if (settings_.memory) exchange.wanting = settings_.memory->Charge(0, request.client);
  if (check.bodyLength > 0) {
    // Busy or out of disk is told before the body comes, and nothing of
    // it is read.
    exchange.room = disk_.Reserve(check.bodyLength);
    if (!exchange.room)
      return Answer(connection, exchange, handler_.Refuse(request, {Reason::kNoRoomForUpload}));
    if (std::optional<HttpReply> refusal = handler_.Admit(request))
      return Answer(connection, exchange, std::move(*refusal));
    if (settings_.files && !(exchange.bodyHold = settings_.files->Take(1, request.client)))
      return Answer(connection, exchange, handler_.Refuse(request, {Reason::kNoFileLeft}));
    exchange.bodyFile =
        FileDescriptor(::open(settings_.bodyFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!exchange.bodyFile.valid())
      return Answer(connection, exchange, handler_.Refuse(request, {Reason::kUploadNotWritable}));
  }
  watch_.HeadRead(exchange.client, check.bodyLength);
  return MHD_YES;
}

MHD_Result Front::Handle(MHD_Connection* connection, Exchange& exchange) {
  // Refused in the middle of its body, or cut: it gets no other answer.
  if (!watch_.Answering(exchange.client)) return MHD_NO;
  // A request without a body is admitted here, once whole: answered by the
  // library at its first call, it would close the connection under the
  // requests pipelined behind it.
  if (!exchange.room) {
    if (std::optional<HttpReply> early = handler_.Admit(exchange.request))
      return Answer(connection, exchange, std::move(*early));
  }
  if (exchange.bodyFile.valid()) {
    std::optional<RequestBody> body;
    if (!exchange.bodyLost) body = RequestBody::Map(exchange.bodyFile.get(), exchange.room.size());
    exchange.bodyFile.Close();
    exchange.bodyHold = {};
    if (!body)
      return Answer(connection, exchange, handler_.Refuse(exchange.request, {Reason::kUploadCut}));
    exchange.request.body = std::move(*body);
  }
  exchange.handed = true;
  exchange.request.received = Clock::now();
  MHD_suspend_connection(connection);
  bool posted = workers_.Post([this, connection, &exchange] {
    try {
      exchange.reply = handler_.Handle(exchange.request);
    } catch (const std::bad_alloc&) {
      exchange.reply = handler_.Refuse(exchange.request, {Reason::kOutOfMemory});
    } catch (const std::exception&) {
      exchange.reply = handler_.Refuse(exchange.request, {Reason::kHandlerFailed});
    }
    MHD_resume_connection(connection);
  });
  if (!posted) {
    exchange.reply = handler_.Refuse(exchange.request, {Reason::kNoWorker});
    MHD_resume_connection(connection);
  }
  return MHD_YES;
}

MHD_Result Front::Answer(MHD_Connection* connection, Exchange& exchange, HttpReply reply) {
  if (reply.held) exchange.held = std::move(reply.held);
  exchange.sent = std::move(reply.sent);
  const std::string& client = exchange.request.client;
  MHD_Response* response = nullptr;
  uint64_t bytes = reply.body.size();
  if (!reply.filePath.empty()) {
    if (settings_.files && !(exchange.sentHold = settings_.files->Take(1, client)))
      return Answer(connection, exchange, handler_.Refuse(exchange.request, {Reason::kNoFileLeft}));
    int fd = ::open(reply.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    // Out of descriptors is the service's trouble, not a missing file.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE))
      return Answer(connection, exchange, handler_.Refuse(exchange.request, {Reason::kNoFileLeft}));
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (fd >= 0) ::close(fd);
      return Answer(connection, exchange, handler_.FileGone(exchange.request));
    }
    bytes = static_cast<uint64_t>(info.st_size);
    response = MHD_create_response_from_fd64(bytes, fd);  // streamed, and closed by the library
  } else if (reply.stream) {
    // Made as the client takes it; its length goes unlogged.
    auto* sent = new SentStream{reply.stream, Charge(settings_.memory, kStreamBlock, client)};
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &ReadStream, sent,
                                                 &FreeStream);
    if (!response) delete sent;
  } else {
    const size_t size = reply.body.size();
    auto* sent = new SentBody{std::move(reply.body), Charge(settings_.memory, size, client)};
    response = MHD_create_response_from_buffer_with_free_callback_cls(size, sent->bytes.data(),
                                                                      &FreeBody, sent);
    if (!response) delete sent;
  }
  if (!response) return MHD_NO;
  bool typed = false;
  for (const auto& [name, value] : reply.headers) {
    typed = typed || EqualsIgnoringCase(name, MHD_HTTP_HEADER_CONTENT_TYPE);
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  if (!typed)
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
  // One request a connection: only a connection's first head is looked at
  // before the library reads it.
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  exchange.status = reply.status;
  exchange.bytes = bytes;
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  if (queued == MHD_YES) watch_.Sending(exchange.client);
  return queued;
}

void Front::EndExchange(void* self, MHD_Connection*, void** slot, MHD_RequestTerminationCode code) {
  auto* front = static_cast<Front*>(self);
  auto* exchange = static_cast<Exchange*>(*slot);
  if (!exchange) return;
  if (!exchange->status && exchange->client && front->watch_.Refused(exchange->client))
    exchange->status = 503;
  front->Log(*exchange);
  FrontObserver* observer = front->settings_.observer;
  // A head the library answered itself (too large, malformed) never reached ReadHead.
  if (observer && exchange->status)
    observer->Answered(exchange->target, exchange->status);
  else if (observer && !exchange->headRead && code == MHD_REQUEST_TERMINATED_WITH_ERROR)
    observer->Refused(Reason::kRefusedByLibrary);
  if (exchange->client) front->watch_.AwaitingHead(exchange->client);
  // Only an answer the library sent whole, not one cut or broken off.
  if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK && exchange->sent) exchange->sent();
  delete exchange;
  *slot = nullptr;
}

// Called on the event loop's thread, as Notify is, so that no other
// connection is counted between the two.
MHD_Result Front::Admit(void* self, const sockaddr* address, socklen_t) {
  auto* front = static_cast<Front*>(self);
  if (front->peers_.Admits(address)) return MHD_YES;
  if (front->settings_.observer) front->settings_.observer->Refused(Reason::kPerPeer);
  return MHD_NO;
}

void Front::Notify(void* self, MHD_Connection* connection, void** client,
                   MHD_ConnectionNotificationCode event) {
  auto* front = static_cast<Front*>(self);
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  const MHD_ConnectionInfo* peer =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info) return;
  if (event == MHD_CONNECTION_NOTIFY_STARTED) {
    front->peers_.Opened(peer ? peer->client_addr : nullptr);
    *client = front->watch_.Opened(info->connect_fd);
    return;
  }
  front->peers_.Closed(peer ? peer->client_addr : nullptr);
  front->TakeHead(info->connect_fd);  // not read, if the library closed it first
  // Called before the library closes the socket: still ours to look at.
  front->watch_.Closed(static_cast<ClientWatch::Client*>(*client));
  *client = nullptr;
  front->closer_.Take(info->connect_fd);
}

void Front::Log(const Exchange& exchange) const {
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.start);
  const std::string stamp = FormatUtc(std::chrono::system_clock::now());
  const std::string node = settings_.node.empty() ? "" : settings_.node + " ";
  const std::string method = exchange.request.method.empty() ? "-" : exchange.request.method;
  // Answers the library made itself (a malformed head) have no status here.
  const std::string status = exchange.status ? std::to_string(exchange.status) : "-";
  std::fprintf(stderr, "%s %s%s %s %s %llu %lldms\n", stamp.c_str(), node.c_str(),
               EscapeForLog(method).c_str(), EscapeForLog(exchange.target).c_str(), status.c_str(),
               static_cast<unsigned long long>(exchange.bytes),
               static_cast<long long>(elapsed.count()));
}
