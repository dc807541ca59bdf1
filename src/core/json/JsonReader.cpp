#include "core/json/JsonReader.h"

#include "core/Exception.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using TJson = nlohmann::ordered_json;
// The member list of an ordered object. Filling it directly skips the
// search for the name that the object's own insertion does.
using TMembers = TJson::object_t::Container;
// An object's members while it is read: names that can still be moved.
using TPendingMembers = std::vector<std::pair<std::string, TJson>>;

// Where each name stands in an object being read, so that a name given
// twice is found without searching the members: open addressing over the
// member positions, each slot holding a position + 1 (0: free).
class TNameIndex
{
public:
    // The position of Name among Members, or -1 after noting that Name
    // will be added at the end of Members.
    std::int64_t FindOrAdd(const TPendingMembers& Members, const std::string& Name)
    {
        if ((Members.size() + 1) * 2 > FSlots.size())
            Grow();
        const std::size_t Hash = std::hash<std::string> {}(Name);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t Slot = Hash & Mask;; Slot = (Slot + 1) & Mask) {
            const std::uint32_t Taken = FSlots[Slot];
            if (Taken == 0) {
                FSlots[Slot] = std::uint32_t(Members.size() + 1);
                FHashes.push_back(Hash);
                return -1;
            }
            if (FHashes[Taken - 1] == Hash && Members[Taken - 1].first == Name)
                return Taken - 1;
        }
    }

private:
    void Grow()
    {
        FSlots.assign(std::max<std::size_t>(16, FSlots.size() * 2), 0);
        const std::size_t Mask = FSlots.size() - 1;
        for (std::size_t Position = 0; Position < FHashes.size(); ++Position) {
            std::size_t Slot = FHashes[Position] & Mask;
            while (FSlots[Slot] != 0)
                Slot = (Slot + 1) & Mask;
            FSlots[Slot] = std::uint32_t(Position + 1);
        }
    }

    std::vector<std::uint32_t> FSlots;
    std::vector<std::size_t> FHashes; // of each member's name, by position
};

// Builds the tree from the reader's events, one open container per frame.
class TTreeBuilder
{
public:
    TTreeBuilder(TJson& Root, const TJsonLimits& Limits)
        : FRoot(Root)
        , FLimits(Limits)
    {
    }

    const QString& Error() const { return FError; }

    bool null() { return Put(TJson()) != nullptr; }
    bool boolean(bool Value) { return Put(TJson(Value)) != nullptr; }
    bool number_integer(TJson::number_integer_t Value) { return Put(TJson(Value)) != nullptr; }
    bool number_unsigned(TJson::number_unsigned_t Value) { return Put(TJson(Value)) != nullptr; }
    bool number_float(TJson::number_float_t Value, const TJson::string_t&)
    {
        return Put(TJson(Value)) != nullptr;
    }
    bool string(TJson::string_t& Value) { return Put(TJson(std::move(Value))) != nullptr; }
    bool binary(TJson::binary_t& Value) { return Put(TJson::binary(std::move(Value))) != nullptr; }

    bool start_object(std::size_t) { return Open(TJson::object()); }
    bool start_array(std::size_t) { return Open(TJson::array()); }

    bool end_object()
    {
        // The members move into the object once, into a list of their
        // final size: nothing is copied on the way.
        TFrame& Frame = FFrames.back();
        auto& Members = static_cast<TMembers&>(Frame.Container->get_ref<TJson::object_t&>());
        Members.reserve(Frame.Members.size());
        for (auto& [Name, Value] : Frame.Members)
            Members.emplace_back(std::move(Name), std::move(Value));
        FFrames.pop_back();
        return true;
    }

    bool end_array()
    {
        FFrames.pop_back();
        return true;
    }

    bool key(TJson::string_t& Name)
    {
        FFrames.back().Name = std::move(Name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& Error)
    {
        FError = QString::fromUtf8(Error.what());
        return false;
    }

private:
    struct TFrame {
        TJson* Container;
        // An object's members and their names until it closes.
        TPendingMembers Members;
        TNameIndex Index;
        std::string Name;
    };

    // Places Value where the open container expects the next one and
    // returns where it landed; null past the value limit. A container
    // stays where it landed while it is open: only the innermost open
    // container grows.
    TJson* Put(TJson&& Value)
    {
        if (++FValues > FLimits.MaxValues) {
            FError = QStringLiteral("The JSON text holds more than %1 values.").arg(FLimits.MaxValues);
            return nullptr;
        }
        if (FFrames.empty()) {
            FRoot = std::move(Value);
            return &FRoot;
        }
        TFrame& Frame = FFrames.back();
        if (Frame.Container->is_array()) {
            auto& Items = Frame.Container->get_ref<TJson::array_t&>();
            Items.push_back(std::move(Value));
            return &Items.back();
        }
        // A name given twice keeps its first place and takes the last value.
        const std::int64_t Known = Frame.Index.FindOrAdd(Frame.Members, Frame.Name);
        if (Known >= 0) {
            Frame.Members[Known].second = std::move(Value);
            return &Frame.Members[Known].second;
        }
        Frame.Members.emplace_back(std::move(Frame.Name), std::move(Value));
        return &Frame.Members.back().second;
    }

    bool Open(TJson&& Container)
    {
        if (int(FFrames.size()) >= FLimits.MaxDepth) {
            FError = QStringLiteral("The JSON text is nested deeper than %1 levels.").arg(FLimits.MaxDepth);
            return false;
        }
        TJson* Placed = Put(std::move(Container));
        if (!Placed)
            return false;
        FFrames.push_back({ Placed, {}, {}, {} });
        return true;
    }

    TJson& FRoot;
    const TJsonLimits& FLimits;
    std::vector<TFrame> FFrames;
    std::int64_t FValues = 0;
    QString FError;
};

} // namespace

TJson ReadJson(const QByteArray& Text, const TJsonLimits& Limits)
{
    if (Text.size() > Limits.MaxBytes)
        throw Exception(QStringLiteral("The JSON text is longer than %1 bytes.").arg(Limits.MaxBytes));
    TJson Root;
    TTreeBuilder Builder(Root, Limits);
    if (!TJson::sax_parse(Text.begin(), Text.end(), &Builder, nlohmann::detail::input_format_t::json,
            /*strict=*/true, /*ignore_comments=*/true))
        throw Exception(Builder.Error());
    return Root;
}

bool WithinJsonLimits(const TJson& Tree, const TJsonLimits& Limits)
{
    std::int64_t Values = 0;
    // Each pending value with the depth of the container holding it.
    std::vector<std::pair<const TJson*, int>> Pending { { &Tree, 0 } };
    while (!Pending.empty()) {
        const auto [Value, Depth] = Pending.back();
        Pending.pop_back();
        if (++Values > Limits.MaxValues)
            return false;
        if (!Value->is_structured())
            continue;
        if (Depth + 1 > Limits.MaxDepth)
            return false;
        for (const TJson& Child : *Value)
            Pending.emplace_back(&Child, Depth + 1);
    }
    return true;
}
