/*
 * Finds a mail verdict for each domain by running DNS questions in parallel on one c-ares channel,
 * with no thread of its own. WaitFor alternates Launch, which fills the free places in flight,
 * with Step, which polls the sockets and lets c-ares call OnAnswer. Answer then settles the
 * domain, or queues it for address questions that a later Launch sends. FEnded is shared by all of
 * them: End or the destructor sets it before the channel drops its questions, so that those late
 * callbacks start no more work.
 */
#include "dns/uDomainResolver.h"

#include "common/uErrors.h"

#include <ares.h>
#include <arpa/inet.h>
#include <poll.h>

#include <QByteArray>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr int ClassIn = 1;
constexpr int TypeA = TDomainResolver::TypeA;
constexpr int TypeMx = TDomainResolver::TypeMx;
constexpr int TypeAaaa = TDomainResolver::TypeAaaa;
constexpr int HeaderSize = 12;
constexpr unsigned char TruncatedFlag = 0x02;  // TC, in the header's third byte
// The longest the loop waits before it looks at the stop request again.
constexpr int StepMs = 50;

// The status is static too, so a failed first initialisation throws again for each later channel
// without a second try.
void InitLibrary()
{
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    if (status != ARES_SUCCESS)
        throw ESorvantaError(DataConst::DnsCannotStart.arg(QString::fromUtf8(ares_strerror(status))));
}

// Whether a status says that a server answered (whatever it answered).
bool IsAnswer(int status)
{
    // Timeouts, failed connections, cancellation and destruction fall to the default. A server
    // failure counts here although JudgeAnswer calls it Doubt: this feeds FAnyAnswer, not a
    // verdict.
    switch (status) {
    case ARES_SUCCESS:
    case ARES_ENODATA:
    case ARES_ENOTFOUND:
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_EFORMERR:
    case ARES_ENOTIMP:
    case ARES_EBADRESP:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The c-ares channel and the sockets it wants watched.
struct TDomainResolver::TChannel
{
    ares_channel Channel = nullptr;
    std::map<ares_socket_t, short> Sockets;  // socket -> poll events

    // c-ares calls this whenever its interest in a socket changes. Neither flag set means it is
    // done with the socket, which must leave the map or Step would poll a closed descriptor.
    static void SocketState(void *data, ares_socket_t socket, int readable, int writable)
    {
        auto *self = static_cast<TChannel *>(data);
        if (!readable && !writable) {
            self->Sockets.erase(socket);
            return;
        }
        self->Sockets[socket] = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    }

    explicit TChannel(const TResolverOptions &options)
    {
        InitLibrary();
        ares_options o{};
        o.timeout = std::max(1, options.TimeoutMs);
        o.tries = std::max(1, options.Tries);
        o.sock_state_cb = &TChannel::SocketState;
        // The channel keeps this pointer for its whole life, so a TChannel must not be moved or
        // copied.
        o.sock_state_cb_data = this;
        // Names are asked as given: no search list, no aliases file.
        o.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
        // c-ares reads only the fields named in this mask; ARES_OPT_TIMEOUTMS also makes the
        // timeout count in milliseconds.
        const int status = ares_init_options(
            &Channel, &o, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB | ARES_OPT_FLAGS);
        if (status != ARES_SUCCESS) {
            Channel = nullptr;
            throw ESorvantaError(DataConst::DnsCannotStart.arg(QString::fromUtf8(ares_strerror(status))));
        }
        QString servers = options.Servers;
        if (servers.isEmpty())
            servers = qEnvironmentVariable(qPrintable(DataConst::DnsServerVariable)).trimmed();
        if (!servers.isEmpty()) {
            // Blanks around the commas are the user's layout, not part of an address.
            QStringList parts = servers.split(u',');
            for (QString &part : parts)
                part = part.trimmed();
            const QByteArray csv = parts.join(u',').toUtf8();
            if (ares_set_servers_ports_csv(Channel, csv.constData()) != ARES_SUCCESS) {
                // A constructor that throws gets no destructor call, so the channel is released
                // here.
                ares_destroy(Channel);
                Channel = nullptr;
                throw ESorvantaError(DataConst::DnsServerVariableBad.arg(servers));
            }
        }
    }
    ~TChannel()
    {
        // Sockets still exists at this point, which matters because closing the channel's sockets
        // calls SocketState.
        if (Channel)
            ares_destroy(Channel);
    }
};

// Travels through c-ares as the callback's argument: Ask allocates one for each question and
// OnAnswer deletes it.
struct TDomainResolver::TQuestion
{
    TDomainResolver *Resolver;
    int Domain;
    int Type;
};

TDomainResolver::TDomainResolver(std::vector<std::string> domains, TResolverOptions options,
                                 std::function<bool()> stopped)
    : FOptions(std::move(options)), FStopped(std::move(stopped))
{
    // A and AAAA are sent as a pair. With a limit of 1, Launch would never find two free places,
    // and a domain without MX would stay Pending until the deadline.
    FOptions.InFlight = std::max(2, FOptions.InFlight);
    FDomains.resize(domains.size());
    for (size_t d = 0; d < domains.size(); ++d)
        FDomains[d].Name = std::move(domains[d]);
    FChannel = std::make_unique<TChannel>(FOptions);
    // The deadline runs from construction, not from the first wait.
    FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.DeadlineMs);
}

TDomainResolver::~TDomainResolver()
{
    // Questions still in flight are answered with ARES_EDESTRUCTION while
    // the channel goes; they change nothing any more.
    FEnded = true;
    // Reset in the body, while all other members are alive, because the callbacks made here reach
    // Answer and its counters.
    FChannel.reset();
}

QStringList TDomainResolver::Servers(const TResolverOptions &options)
{
    // Makes a real channel but sends nothing, so it throws in the same cases as the constructor.
    TChannel channel(options);
    ares_addr_port_node *servers = nullptr;
    QStringList list;
    if (ares_get_servers_ports(channel.Channel, &servers) != ARES_SUCCESS)
        return list;
    for (const ares_addr_port_node *s = servers; s; s = s->next) {
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(s->family, &s->addr, text, sizeof text);
        QString server = QString::fromLatin1(text);
        // Port 0 means the default, so it is left out like 53. The brackets keep an IPv6 address's
        // own colons apart from the one before the port.
        if (s->udp_port != 0 && s->udp_port != 53)
            server = (s->family == AF_INET6 ? u'[' + server + u']' : server) + u':' + QString::number(s->udp_port);
        list << server;
    }
    ares_free_data(servers);
    return list;
}

void TDomainResolver::Ask(int d, int type)
{
    // Counted before the call, because ares_query may call back before it returns and Answer then
    // takes the question off again. FSent does not include c-ares's own retries.
    ++FInFlight;
    ++FSent;
    ares_query(FChannel->Channel, FDomains[size_t(d)].Name.c_str(), ClassIn, type, &TDomainResolver::OnAnswer,
               new TQuestion{this, d, type});
}

// The answer's bytes belong to c-ares and last only for this callback, so they are judged here and
// not kept.
void TDomainResolver::OnAnswer(void *arg, int status, int, unsigned char *abuf, int alen)
{
    const TQuestion question = *static_cast<TQuestion *>(arg);
    delete static_cast<TQuestion *>(arg);
    question.Resolver->Answer(question.Domain, question.Type, status, abuf, alen);
}

void TDomainResolver::Decide(int d, TDomainVerdict verdict)
{
    TDomain &domain = FDomains[size_t(d)];
    if (domain.Verdict == TDomainVerdict::Pending)
        domain.Verdict = verdict;
}

// Uses no resolver state. The status is sifted first, then the header, then the records: a third
// byte of 0x83 has the 0x02 bit and gives Doubt, while 0x81 goes on.
TAnswerSays TDomainResolver::JudgeAnswer(int type, int status, const unsigned char *abuf, int alen)
{
    using S = TAnswerSays;
    if (status != ARES_SUCCESS && status != ARES_ENODATA && status != ARES_ENOTFOUND)
        return S::Doubt;
    // A definite answer is a whole one: an answer still marked truncated (a
    // server that sets the flag over TCP too) proves nothing.
    if (!abuf || alen < HeaderSize || (abuf[2] & TruncatedFlag))
        return S::Doubt;
    if (status == ARES_ENOTFOUND)
        return S::NoSuchDomain;
    if (status == ARES_ENODATA)
        return S::NoRecords;
    if (type == TypeMx) {
        ares_mx_reply *mx = nullptr;
        const int parsed = ares_parse_mx_reply(abuf, alen, &mx);
        // A single other record clears this: "0 ." beside "10 mx.example" gives HasMx, and so does
        // "10 ." alone.
        bool onlyNull = true;
        for (const ares_mx_reply *r = mx; parsed == ARES_SUCCESS && r; r = r->next)
            onlyNull &= r->priority == 0 && r->host && r->host[0] == '\0';
        if (mx)
            ares_free_data(mx);
        // A null MX is "0 ." and nothing beside it (RFC 7505 §3); an answer
        // without MX records (an alias alone) is no MX.
        if (parsed == ARES_SUCCESS)
            return onlyNull ? S::NullMx : S::HasMx;
        return parsed == ARES_ENODATA ? S::NoRecords : S::Doubt;
    }
    if (type != TypeA && type != TypeAaaa)
        return S::Doubt;
    // Only the presence of an address matters, so four places are enough. n goes in as the
    // capacity and comes back as the number filled.
    ares_addrttl a[4];
    ares_addr6ttl a6[4];
    int n = 4;
    const int parsed = type == TypeA ? ares_parse_a_reply(abuf, alen, nullptr, a, &n)
                                     : ares_parse_aaaa_reply(abuf, alen, nullptr, a6, &n);
    if (parsed == ARES_SUCCESS)
        return n > 0 ? S::HasAddress : S::NoRecords;
    return parsed == ARES_ENODATA ? S::NoRecords : S::Doubt;
}

void TDomainResolver::Answer(int d, int type, int status, const unsigned char *abuf, int alen)
{
    // Comes before every early return, so that an answer for a domain already decided still frees
    // its place.
    --FInFlight;
    if (IsAnswer(status))
        FAnyAnswer = true;
    TDomain &domain = FDomains[size_t(d)];
    if (domain.Verdict != TDomainVerdict::Pending)
        return;
    // Tested before judging, so that an ended run queues no address questions.
    if (FEnded) {
        Decide(d, TDomainVerdict::Unchecked);
        return;
    }
    const TAnswerSays says = JudgeAnswer(type, status, abuf, alen);
    if (type == TypeMx) {
        switch (says) {
        case TAnswerSays::NoSuchDomain:
            Decide(d, TDomainVerdict::NoSuchDomain);
            return;
        case TAnswerSays::NullMx:
            Decide(d, TDomainVerdict::NullMx);
            return;
        case TAnswerSays::HasMx:
            Decide(d, TDomainVerdict::Alive);
            return;
        case TAnswerSays::NoRecords:
            // No MX: an address of the domain itself is its mail host (RFC 5321 §5.1).
            domain.AddressAnswers = 2;
            // Only queued here; Launch sends the pair when two places are free, which keeps the
            // limit on questions in flight.
            FAddressQueue.push_back(d);
            return;
        default:
            Decide(d, TDomainVerdict::Unchecked);
            return;
        }
    }
    // A or AAAA: one address is enough; no address needs both answers.
    --domain.AddressAnswers;
    // An address from A settles the domain at once and the AAAA answer is then ignored. If A has
    // no records and AAAA is in doubt, AddressAnswers goes 2, 1, 0 and the verdict is Unchecked,
    // not NoMailServer.
    if (says == TAnswerSays::HasAddress)
        domain.HasAddress = true;
    else if (says != TAnswerSays::NoRecords && says != TAnswerSays::NoSuchDomain)
        domain.AddressDoubt = true;
    if (domain.HasAddress)
        Decide(d, TDomainVerdict::Alive);
    else if (domain.AddressAnswers == 0)
        Decide(d, domain.AddressDoubt ? TDomainVerdict::Unchecked : TDomainVerdict::NoMailServer);
}

// With a limit of 10, an address pair is sent at 8 questions in flight but not at 9, while a
// single MX question still fits.
void TDomainResolver::Launch()
{
    // The second questions of domains already asked go first, so that their
    // verdicts come in the order they are waited for.
    while (FAddressNext < FAddressQueue.size() && FInFlight + 2 <= FOptions.InFlight) {
        const int d = FAddressQueue[FAddressNext++];
        Ask(d, TypeA);
        Ask(d, TypeAaaa);
    }
    // FAddressNext is a reading position; the entries before it are dropped together once all have
    // been sent.
    if (FAddressNext == FAddressQueue.size()) {
        FAddressQueue.clear();
        FAddressNext = 0;
    }
    while (FInFlight < FOptions.InFlight && FNext < Count())
        Ask(FNext++, TypeMx);
}

void TDomainResolver::Step()
{
    timeval most{0, StepMs * 1000};
    timeval wait{};
    const timeval *t = ares_timeout(FChannel->Channel, &most, &wait);
    // Rounds up: 1 microsecond left becomes 1 ms, not 0, which would make poll return at once and
    // the loop spin.
    const int ms = int(t->tv_sec * 1000 + (t->tv_usec + 999) / 1000);
    // A copy, because ares_process_fd can call SocketState and change Sockets during the loop
    // below.
    std::vector<pollfd> fds;
    fds.reserve(FChannel->Sockets.size());
    for (const auto &[socket, events] : FChannel->Sockets)
        fds.push_back({socket, events, 0});
    const int ready = poll(fds.data(), nfds_t(fds.size()), std::min(ms, StepMs));
    bool processed = false;
    if (ready > 0) {
        for (const pollfd &p : fds) {
            if (!p.revents)
                continue;
            // Errors and hang-ups are passed on as readable, so that c-ares reads, meets the
            // failure and deals with the socket.
            const bool in = p.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL);
            const bool out = p.revents & POLLOUT;
            ares_process_fd(FChannel->Channel, in ? p.fd : ARES_SOCKET_BAD, out ? p.fd : ARES_SOCKET_BAD);
            processed = true;
        }
    }
    // Also reached when poll fails or no socket is ready; without it, timeouts and retries would
    // not advance.
    if (!processed)
        ares_process_fd(FChannel->Channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timeouts
}

void TDomainResolver::End()
{
    if (FEnded)
        return;
    // Set before ares_cancel, whose callbacks run inside that call and read it in Answer.
    FEnded = true;
    // Every question in flight is answered at once with ARES_ECANCELLED.
    ares_cancel(FChannel->Channel);
    // Catches the domains with no question in flight: those not yet asked and those queued for
    // addresses.
    for (TDomain &domain : FDomains)
        if (domain.Verdict == TDomainVerdict::Pending)
            domain.Verdict = TDomainVerdict::Unchecked;
}

// d must lie in 0 to Count() - 1. Each round serves other domains too, so a later call may return
// at once; a verdict already reached is returned even after the end.
TDomainVerdict TDomainResolver::WaitFor(int d)
{
    while (FDomains[size_t(d)].Verdict == TDomainVerdict::Pending) {
        if (FEnded || (FStopped && FStopped()) || std::chrono::steady_clock::now() >= FDeadline) {
            End();
            break;
        }
        Launch();
        Step();
    }
    return FDomains[size_t(d)].Verdict;
}

void TDomainResolver::WaitForAll()
{
    // Once the run has ended no verdict is Pending, so the remaining calls return immediately.
    for (int d = 0; d < Count(); ++d)
        WaitFor(d);
}
