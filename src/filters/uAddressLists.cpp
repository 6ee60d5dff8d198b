#include "filters/uAddressLists.h"

#include <QResource>

#include <array>
#include <mutex>
#include <unordered_set>

// The lists are built into this library as uncompressed resources: reading
// one is walking its bytes where they lie in the program, and a table of
// views into them (about a millisecond for the largest).
static void RegisterListResources()
{
    Q_INIT_RESOURCE(lists);
}

namespace AddressLists {
namespace {

struct TOneList
{
    std::vector<std::string_view> entries;
    std::unordered_set<std::string_view> set;
};

const char *FileOf(TList list)
{
    switch (list) {
    case TList::RoleAccounts:
        return ":/lists/role-accounts.txt";
    case TList::DisposableDomains:
        return ":/lists/disposable-domains.txt";
    case TList::DisposableAllowlist:
        return ":/lists/disposable-allowlist.txt";
    case TList::FreeDomains:
        return ":/lists/free-domains.txt";
    case TList::TypoDomains:
        return ":/lists/typo-domains.txt";
    }
    return "";
}

const TOneList &Load(TList list)
{
    static std::array<TOneList, 5> lists;
    static std::array<std::once_flag, 5> loaded;
    static std::once_flag registered;
    std::call_once(registered, RegisterListResources);
    TOneList &one = lists[size_t(list)];
    std::call_once(loaded[size_t(list)], [&] {
        const QResource resource(QString::fromLatin1(FileOf(list)));
        const std::string_view bytes(reinterpret_cast<const char *>(resource.data()), size_t(resource.size()));
        // One entry a line; blanks around an entry and empty lines are no entries.
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos)
                end = bytes.size();
            std::string_view entry = bytes.substr(start, end - start);
            while (!entry.empty() && (entry.back() == '\r' || entry.back() == ' ' || entry.back() == '\t'))
                entry.remove_suffix(1);
            while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
                entry.remove_prefix(1);
            if (!entry.empty())
                one.entries.push_back(entry);
            start = end + 1;
        }
        one.set.reserve(one.entries.size());
        one.set.insert(one.entries.begin(), one.entries.end());
    });
    return one;
}

}  // namespace

bool Holds(TList list, std::string_view entry)
{
    return Load(list).set.count(entry) != 0;
}

const std::vector<std::string_view> &Entries(TList list)
{
    return Load(list).entries;
}

std::string Origin(TList list)
{
    const char *note = list == TList::RoleAccounts        ? ":/lists/role-accounts.source"
                       : list == TList::DisposableDomains ? ":/lists/disposable-domains.source"
                       : list == TList::FreeDomains       ? ":/lists/free-domains.source"
                                                          : nullptr;
    if (!note)
        return {};
    Load(list);  // the resources are registered
    const QResource resource(QString::fromLatin1(note));
    const std::string_view bytes(reinterpret_cast<const char *>(resource.data()), size_t(resource.size()));
    // The "origin:" and "licence:" lines, without their names.
    const auto field = [&](std::string_view name) {
        const size_t at = bytes.find(name);
        if (at == std::string_view::npos)
            return std::string_view();
        const size_t start = at + name.size();
        const size_t end = bytes.find('\n', start);
        std::string_view value = bytes.substr(start, end == std::string_view::npos ? end : end - start);
        // the package's name and version, not how it was fetched
        value = value.substr(0, value.find(" ("));
        return value;
    };
    return std::string(field("origin: ")) + ", " + std::string(field("licence: "));
}

}  // namespace AddressLists
