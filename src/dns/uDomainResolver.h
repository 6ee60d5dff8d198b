#pragma once
// Whether mail can reach a domain, asked of the DNS (RFC 5321 §5.1, RFC 7505):
// its MX records, and when it has none, its A and AAAA records. Many domains
// are asked at once on one c-ares channel, a bounded number of questions in
// flight, each question with its timeout and the whole run with a deadline;
// the caller's thread runs the network loop while it waits for a verdict, and
// a stop request ends it within 50 ms.
//
// Only a definite answer condemns a domain: NXDOMAIN, a null MX as its only
// MX, or no MX and neither A nor AAAA. A server failure, a refusal, an answer
// that does not parse, a truncated answer that cannot be had over TCP, no
// answer in time, a stop: the domain could not be checked.

#include "common/uDataConst.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TDomainVerdict : uint8_t {
    Pending,       // not answered yet
    Alive,         // an MX host, or an address as the implicit MX
    NoSuchDomain,  // NXDOMAIN
    NullMx,        // its only MX is "0 ."
    NoMailServer,  // no MX, no A, no AAAA
    Unchecked,     // no definite answer
};

// What one answer says of its domain, for the question it answers.
enum class TAnswerSays : uint8_t {
    Doubt,         // a failure, a refusal, no answer, an answer that does not parse or is cut
    NoSuchDomain,  // NXDOMAIN
    NoRecords,     // NOERROR without records of the type asked
    NullMx,        // MX: only "0 ."
    HasMx,         // MX: an exchange
    HasAddress,    // A or AAAA: an address
};

struct TResolverOptions
{
    // The servers to ask, "address[:port]" separated by commas; empty: those
    // of SORVANTA_DNS_SERVER when it is set, else of the system's resolver
    // configuration (/etc/resolv.conf).
    QString Servers;
    int InFlight = DataConst::DnsQuestionsInFlight;
    int TimeoutMs = DataConst::DnsQuestionTimeoutMs;  // the first try; doubled for each further round
    int Tries = DataConst::DnsQuestionTries;
    int DeadlineMs = DataConst::DnsRunDeadlineMs;
};

class TDomainResolver
{
public:
    // Asks `domains` (ASCII, lower case, without a final dot), in their
    // order, as the caller waits. `stopped` is asked every 50 ms at most
    // while the loop waits. Throws ESorvantaError when the channel cannot be
    // made or the servers named are not address[:port].
    TDomainResolver(std::vector<std::string> domains, TResolverOptions options, std::function<bool()> stopped);
    ~TDomainResolver();
    TDomainResolver(const TDomainResolver &) = delete;
    TDomainResolver &operator=(const TDomainResolver &) = delete;

    int Count() const { return int(FDomains.size()); }
    // The verdict on domain d, running the loop until it has one (Unchecked
    // once stopped or past the deadline).
    TDomainVerdict WaitFor(int d);
    // Runs the loop until every domain has a verdict.
    void WaitForAll();
    TDomainVerdict Verdict(int d) const { return FDomains[size_t(d)].Verdict; }

    // Whether any server gave any answer (a failure too) to any question.
    bool AnyAnswer() const { return FAnyAnswer; }
    // Questions sent, answers of each kind: for tests and benchmarks.
    int QuestionsSent() const { return FSent; }
    bool StoppedOrLate() const { return FEnded; }

    // The types of the questions asked.
    static constexpr int TypeA = 1, TypeMx = 15, TypeAaaa = 28;
    // What an answer says: `status` is the resolver library's status for the
    // question of `type`, `abuf` the answer's bytes as they came.
    static TAnswerSays JudgeAnswer(int type, int status, const unsigned char *abuf, int alen);

    // The servers that a resolver made with these options would ask, as
    // "address" or "address:port" (for the question before a run).
    static QStringList Servers(const TResolverOptions &options);

private:
    struct TDomain
    {
        std::string Name;
        TDomainVerdict Verdict = TDomainVerdict::Pending;
        uint8_t AddressAnswers = 0;  // A and AAAA answers still awaited
        bool HasAddress = false;
        bool AddressDoubt = false;
    };
    struct TQuestion;
    struct TChannel;

    static void OnAnswer(void *arg, int status, int timeouts, unsigned char *abuf, int alen);
    void Answer(int d, int type, int status, const unsigned char *abuf, int alen);
    void Ask(int d, int type);
    void Launch();
    void Decide(int d, TDomainVerdict verdict);
    // One round of the loop: waits up to 50 ms for sockets or a timeout.
    void Step();
    void End();

    std::vector<TDomain> FDomains;
    TResolverOptions FOptions;
    std::function<bool()> FStopped;
    std::unique_ptr<TChannel> FChannel;
    int FNext = 0;                   // the next domain to ask for its MX
    std::vector<int> FAddressQueue;  // domains without MX, to ask for A and AAAA
    size_t FAddressNext = 0;
    int FInFlight = 0;  // questions without an answer
    int FSent = 0;
    bool FAnyAnswer = false;
    bool FEnded = false;
    std::chrono::steady_clock::time_point FDeadline;
};
