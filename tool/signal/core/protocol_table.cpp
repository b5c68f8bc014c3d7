#include "protocol_table.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace qmx::irtable {

namespace {

// Where the notations come from. Each entry was written from its protocol's published notation
// (the IRP protocol list kept at harctoolbox.org, "IrpProtocols", with its protocol of the same
// name) or, for the generator's own forms, from the timings the generator has always used; a
// deviation from the published text is said at the entry.
constexpr const char *kIrpList = "IrpProtocols (harctoolbox.org)";

struct EntryText
{
    const char *name;
    std::vector<std::string> aliases;
    const char *notation;
    const char *decodedAs; // nullptr: not decoded
    bool subdeviceHidden = false;
    bool carrierTells = false;
    irp::Tolerance tolerance = {};
    const char *source = kIrpList;
    double carrierAboveHz = 0;
    std::vector<const char *> readForms = {};
    void (*adjust)(irp::Values &) = nullptr;
    /// Entry::limits: each the expression that must be 0 and the refusal when it is not
    std::vector<std::pair<const char *, const char *>> limits = {};
};

Entry build(const EntryText &s)
{
    Entry e;
    e.name = s.name;
    e.aliases = s.aliases;
    e.notation = s.notation;
    e.source = s.source;
    e.decodedAs = s.decodedAs != nullptr ? s.decodedAs : "";
    e.subdeviceHiddenAtDefault = s.subdeviceHidden;
    e.carrierTells = s.carrierTells;
    e.tolerance = s.tolerance;
    irp::Parsed parsed = irp::parse(e.notation);
    if (!parsed.program)
        throw std::logic_error("protocol table: " + e.name + ": " + parsed.error);
    e.program = parsed.program;
    e.carrierAboveHz = s.carrierAboveHz;
    for (const char *form : s.readForms) {
        irp::Parsed read = irp::parse(form);
        if (!read.program || read.program->templateCount() == 0)
            throw std::logic_error("protocol table: " + e.name + ": a read form " +
                                   (read.program ? "cannot be matched" : read.error));
        e.readForms.push_back({read.program, s.adjust});
    }
    for (const auto &[lost, refusal] : s.limits) {
        std::string error;
        std::optional<irp::Expression> x = irp::Expression::parse(*e.program, lost, error);
        if (!x)
            throw std::logic_error("protocol table: " + e.name + ": a limit: " + error);
        e.limits.push_back({std::move(*x), refusal});
    }
    return e;
}

// Nokia's and similar protocols tell their symbols apart by a sixth of a unit.
constexpr irp::Tolerance kTight{0.04, 50.0};
// Bi-phase runs hold one or two half-bits: a Sony mark of 1200 us must not pass for two RC5
// halves of 889.
constexpr irp::Tolerance kBiPhase{0.2, 80.0};
// XMP's symbols lie 136 us apart: a space may be off by less than half of that.
constexpr irp::Tolerance kXmp{0.015, 45.0};

void splitNokia32Byte(irp::Values &values)
{
    const auto it = values.find("TX");
    if (it == values.end())
        return;
    values["T"] = it->second >> 7;
    values["X"] = it->second & 127;
    values.erase(it);
}

// clang-format off
// The decoder tries the entries in this order: robust frames (check bits, distinct leaders)
// before those a stray pulse train could fit, and the members of a family before the family.
const std::vector<EntryText> &entryTexts()
{
    static const std::vector<EntryText> all = {
        // --- The NEC family --------------------------------------------------------------
        {"NEC1", {"NEC"},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..255]",
         "NEC", true},
        {"NEC2", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)*[D:0..255,S:0..255=255-D,F:0..255]",
         "NEC", true},
        {"NECx1", {},
         "{38.4k,564}<1,-1|1,-3>(8,-8,D:8,S:8,F:8,~F:8,1,^108m,(8,-8,D:1,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..255]",
         "Samsung32"},
        {"NECx2", {"Samsung32"},
         "{38.4k,564}<1,-1|1,-3>(8,-8,D:8,S:8,F:8,~F:8,1,^108m)*[D:0..255,S:0..255=255-D,F:0..255]",
         "Samsung32"},
        // E, the extra nibble, defaults to 0 here: code lists give device, subdevice, function.
        {"Samsung36", {},
         "{37.9k,560,33%}<1,-1|1,-3>(4500u,-4500u,D:8,S:8,1,-9,E:4,F:8,~F:8,1,^108m)*"
         "[D:0..255,S:0..255,F:0..255,E:0..15=0]",
         "Samsung36"},
        // --- The Kaseikyo family: the makers' members first ---------------------------------
        {"Panasonic", {},
         "{37k,432}<1,-1|1,-3>(8,-4,2:8,32:8,D:8,S:8,F:8,(D^S^F):8,1,-173)*"
         "[D:0..255,S:0..255,F:0..255]",
         "Panasonic"},
        {"Denon-K", {},
         "{37k,432}<1,-1|1,-3>(8,-4,84:8,50:8,0:4,D:4,S:4,F:12,((D*16)^S^(F*16)^(F:8:4)):8,1,-173)*"
         "[D:0..15,S:0..15,F:0..4095]",
         "Denon-K"},
        {"JVC-48", {},
         "{37k,432}<1,-1|1,-3>(8,-4,3:8,1:8,D:8,S:8,F:8,(D^S^F):8,1,-173)*"
         "[D:0..255,S:0..255,F:0..255]",
         "JVC-48"},
        {"Fujitsu", {},
         "{37k,432}<1,-1|1,-3>(8,-4,20:8,99:8,0:4,E:4,D:8,S:8,F:8,1,-110)*"
         "[D:0..255,S:0..255=D,F:0..255,E:0..15=0]",
         "Fujitsu"},
        {"SharpDVD", {},
         "{38k,400}<1,-1|1,-3>(8,-4,170:8,90:8,15:4,D:4,S:8,F:8,E:4,C:4,1,-48)*"
         "{C=D^S:4:0^S:4:4^F:4:0^F:4:4^E:4}[D:0..15,S:0..255,F:0..255,E:0..15=1]",
         "SharpDVD"},
        // The published form checks the last byte; makers use it differently, so it is taken
        // as it comes here (G), and its default is the published check with E = 0. The maker
        // codes default to 3.32, one the description names as seen and no member here has.
        {"Kaseikyo", {},
         "{37k,432}<1,-1|1,-3>(8,-4,M:8,N:8,X:4,D:4,S:8,F:8,G:8,1,-173)*{X=((M^N)::4)^(M^N)}"
         "[D:0..15,S:0..255,F:0..255,M:0..255=3,N:0..255=32,"
         "G:0..255=16*((((D^S^F)>>4)^(D^S^F))&15)]",
         "Kaseikyo"},
        // --- The RC6 family -----------------------------------------------------------------
        {"RC6", {},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)*,T=1-T)"
         "[D:0..255,F:0..255,T@:0..1=0]",
         "RC6", false, false, kBiPhase},
        {"RC6-6-20", {},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,<-2,2|2,-2>(T:1),D:8,S:4,F:8,-100m)*,T=1-T)"
         "[D:0..255,S:0..15,F:0..255,T@:0..1=0]",
         "RC6-6-20", false, false, kBiPhase},
        {"Replay", {"RC6-6-24"},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,<-2,2|2,-2>(T:1),D:8,S:8,F:8,-100m)*,T=1-T)"
         "[D:0..255,S:0..255,F:0..255,T@:0..1=0]",
         "Replay", false, false, kBiPhase},
        // Parameters in the order the frame sends them (the generator's data fields).
        {"MCE", {},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,-2,2,OEM1:8,S:8,T:1,D:7,F:8,^107m)*,T=1-T)"
         "{OEM1=128}[S:0..255,D:0..127,F:0..255,T@:0..1=0]",
         "MCE", false, false, kBiPhase},
        // RC6 mode 6 with 32 bits that are no MCE code: the 16-bit customer code as the
        // subdevice (the published generic form, RC6-M-32, with the two OEM bytes as one).
        {"RC6-6-32", {"RC6-M-32"},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,<-2,2|2,-2>(T:1),S:16,D:8,F:8,^107m)*,T=1-T)"
         "[D:0..255,S:0..65535,F:0..255,T@:0..1=0]",
         "RC6-6-32", false, false, kBiPhase},
        // --- RC5 ----------------------------------------------------------------------------
        {"RC5", {},
         "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)"
         "[D:0..31,F:0..127,T@:0..1=0]",
         "RC5", false, false, kBiPhase},
        {"RC5x", {},
         "{36k,msb,889}<1,-1|-1,1>((1,~S:1:6,T:1,D:5,-4,S:6,F:6,^114m)*,T=1-T)"
         "[D:0..31,S:0..127,F:0..63,T@:0..1=0]",
         "RC5X", false, false, kBiPhase},
        {"RC5-7F", {},
         "{36k,msb,889}<1,-1|-1,1>((1,~D:1:5,T:1,D:5,F:7,^114m)*,T=1-T)"
         "[D:0..63,F:0..127,T@:0..1=0]",
         "RC5-7F", false, false, kBiPhase},
        // The same frame as RC5-7F read another way; RC5-7F is preferred when decoding.
        {"StreamZap", {},
         "{36k,msb,889}<1,-1|-1,1>(1,~F:1:6,T:1,D:6,F:6,^114m)*[D:0..63,F:0..63,T:0..1=0]",
         nullptr},
        // --- Sony ---------------------------------------------------------------------------
        // Sent at least three times (published as "3+" in the protocol's description).
        {"Sony12", {},
         "{40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,^45m)3+[D:0..31,F:0..127]", "Sony12"},
        {"Sony15", {},
         "{40k,600}<1,-1|2,-1>(4,-1,F:7,D:8,^45m)3+[D:0..255,F:0..127]", "Sony15"},
        {"Sony20", {},
         "{40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,S:8,^45m)3+[D:0..31,S:0..255,F:0..127]", "Sony20"},
        // --- JVC: the leader only on the first frame; a capture without it is read too -------
        {"JVC", {},
         "{37.9k,527,33%}<1,-1|1,-3>(16,-8,D:8,F:8,1,^59.08m,(D:8,F:8,1,^46.42m)*)"
         "[D:0..255,F:0..255]",
         "JVC"},
        {"JVC{2}", {},
         "{37.9k,527,33%}<1,-1|1,-3>(D:8,F:8,1,^46.42m)*[D:0..255,F:0..255]", nullptr},
        {"Proton", {},
         "{38.5k,500}<1,-1|1,-3>(16,-8,D:8,1,-8,F:8,1,^63m)*[D:0..255,F:0..255]", "Proton"},
        // --- RCA: the carrier tells the two apart ---------------------------------------------
        {"RCA", {},
         "{58k,460,msb}<1,-2|1,-4>(8,-8,D:4,F:8,~D:4,~F:8,1,-16)*[D:0..15,F:0..255]", "RCA",
         false, true},
        {"RCA-38", {},
         "{38.7k,460,msb}<1,-2|1,-4>(8,-8,D:4,F:8,~D:4,~F:8,1,-16)*[D:0..15,F:0..255]",
         "RCA-38", false, true},
        {"RCA(Old)", {},
         "{58k,460,msb}<1,-2|1,-4>([40][8],-8,D:4,F:8,~D:4,~F:8,2,-16)[D:0..15,F:0..255]",
         "RCA(Old)"},
        // --- Two halves, the second inverted: either half alone is read too -------------------
        {"Sharp", {},
         "{38k,264}<1,-3|1,-7>(D:5,F:8,1:2,1,-165,D:5,~F:8,2:2,1,-165)*[D:0..31,F:0..255]",
         "Sharp"},
        {"Denon", {},
         "{38k,264}<1,-3|1,-7>(D:5,F:8,0:2,1,-165,D:5,~F:8,3:2,1,-165)*[D:0..31,F:0..255]",
         "Denon"},
        {"Sharp{1}", {},
         "{38k,264}<1,-3|1,-7>(D:5,F:8,1:2,1,-165)*[D:0..31,F:0..255]", nullptr},
        {"Denon{1}", {},
         "{38k,264}<1,-3|1,-7>(D:5,F:8,0:2,1,-165)*[D:0..31,F:0..255]", nullptr},
        // The published range of D is 0..127; remotes send all eight bits, so all are read.
        {"Mitsubishi", {},
         "{32.6k,300}<1,-3|1,-7>(D:8,F:8,1,-80)*[D:0..255,F:0..255]", "Mitsubishi"},
        // Five bits of device, the fifth after the toggle, and six of function, LSB first.
        {"Thomson", {},
         "{33k,500}<1,-4|1,-9>((D:4,T:1,D:1:4,F:6,1,^80m)*,T=1-T)[D:0..31,F:0..63,T@:0..1=0]",
         "Thomson"},
        {"Thomson7", {},
         "{33k,500}<1,-4|1,-9>((D:4,T:1,F:7,1,^80m)*,T=1-T)[D:0..15,F:0..127,T@:0..1=0]",
         nullptr},
        {"RECS80", {"RECS80-0045"},
         "{38k,158,msb}<1,-31|1,-47>((1:1,T:1,D:3,F:6,1,-45m)*,T=1-T)[D:0..7,F:0..63,T@:0..1=0]",
         "RECS80"},
        {"Dish_Network", {"Dish"},
         "{57.6k,406}<1,-7|1,-4>(1,-15,(F:-6,S:5,D:5,1,-15)+)[F:0..63,S:0..31,D:0..31]",
         "Dish", false, true},
        // --- Beyond the families the decoder always knew --------------------------------------
        {"Tivo", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,U:4,~F:4:4,1,-78,(16,-4,1,-173)*)"
         "[D:133..133=133,S:48..48=48,F:0..255,U:0..15=0]",
         "Tivo"},
        // The database's name for Tivo codes of unit 0.
        {"Tivo unit=0", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,U:4,~F:4:4,1,-78,(16,-4,1,-173)*){U=0}"
         "[D:133..133=133,S:48..48=48,F:0..255]",
         nullptr},
        {"Apple", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,C:1,F:7,PairID:8,1,^108m,(16,-4,1,^108m)*)"
         "{C=1-(#F+#PairID)%2,S=135}[D:0..255=238,F:0..127,PairID:0..255=0]",
         "Apple"},
        // NEC1 with the fourth byte the function XORed with 0x7F, 0xFE or 0x7E instead of
        // inverted (the "Yamaha" styles of the code database). The IRP list's own page for these
        // names could not be read; written from the public converters of that database, which
        // agree on the masks (e.g. the irgen README's NEC variants and the IRDB CSV importers).
        {"NEC1-y1", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,(F^127):8,1,^108m,(16,-4,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..255]",
         "NEC1-y1", true, false, {}, "NEC1-y1 as the public converters of the code database "
                                     "render it: NEC1, fourth byte F^0x7F"},
        {"NEC1-y2", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,(F^254):8,1,^108m,(16,-4,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..255]",
         "NEC1-y2", true, false, {}, "NEC1-y2 as the public converters of the code database "
                                     "render it: NEC1, fourth byte F^0xFE"},
        {"NEC1-y3", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,(F^126):8,1,^108m,(16,-4,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..255]",
         "NEC1-y3", true, false, {}, "NEC1-y3 as the public converters of the code database "
                                     "render it: NEC1, fourth byte F^0x7E"},
        {"NEC1-f16", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:16,1,^108m,(16,-4,1,^108m)*)"
         "[D:0..255,S:0..255=255-D,F:0..65535]",
         "NEC1-f16", true},
        {"NEC2-f16", {},
         "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:16,1,^108m)*[D:0..255,S:0..255=255-D,F:0..65535]",
         nullptr, true},
        // NEC2 at 40 kHz: told apart from NEC only by the carrier, so read as Pioneer (before NEC)
        // only when the capture's carrier is nearer 40 kHz than NEC's 38.4 kHz.
        {"Pioneer", {},
         "{40k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)*[D:0..255,S:0..255=255-D,F:0..255]",
         "Pioneer", true, false, {}, kIrpList, 39200.0},
        // Kathrein's device byte is a nibble and its inverse: a Dgtec frame of a kind; first.
        {"Kathrein", {},
         "{38k,540}<1,-1|1,-3>(16,-8,D:4,~D:4,F:8,~F:8,1,^105m,(16,-8,F:8,1,^105m)+)"
         "[D:0..15,F:0..255]",
         "Kathrein"},
        {"Dgtec", {},
         "{38k,560}<1,-1|1,-3>(16,-8,D:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)[D:0..255,F:0..255]",
         "Dgtec"},
        {"Aiwa", {},
         "{38.123k,550}<1,-1|1,-3>(16,-8,D:8,S:5,~D:8,~S:5,F:8,~F:8,1,-42,(16,-8,1,-165)*)"
         "[D:0..255,S:0..31,F:0..255]",
         "Aiwa"},
        {"G.I.Cable", {"GI Cable"},
         "{38.7k,490}<1,-4.5|1,-9>(18,-9,F:8,D:4,C:4,1,-84,(18,-4.5,1,-178)*)"
         "{C=-(D+F:4+F:4:4)}[D:0..15,F:0..255]",
         "G.I.Cable"},
        {"Panasonic_Old", {},
         "{57.6k,833}<1,-1|1,-3>(4,-4,D:5,F:6,~D:5,~F:6,1,-44m)*[D:0..31,F:0..63]",
         "Panasonic_Old"},
        {"Emerson", {},
         "{36.7k,872}<1,-1|1,-3>(4,-4,D:6,F:6,~D:6,~F:6,1,-39)*[D:0..63,F:0..63]", "Emerson"},
        {"DirecTV", {},
         "{38k,600,msb}<1,-1|1,-2|2,-1|2,-2>([10][5],-2,D:4,F:8,C:4,1,-50)+"
         "{C=7*(F:2:6)+5*(F:2:4)+3*(F:2:2)+(F:2)}[D:0..15,F:0..255]",
         "DirecTV"},
        {"Blaupunkt", {},
         "{30.3k,512}<-1,1|1,-1>(1,-5,1023:10,-44,(1,-5,1:1,F:6,D:3,-236)+,1,-5,1023:10,-44)"
         "[F:0..63,D:0..7]",
         "Blaupunkt", false, false, kBiPhase},
        {"Akai", {},
         "{38k,289}<1,-2.6|1,-6.3>(D:3,F:7,1,^25.3m)*[D:0..7,F:0..127]", "Akai"},
        {"Velleman", {},
         "{38k,msb}<700,-5060|700,-7590>((1:1,T:1,D:3,F:6,700,-55m)*,T=1-T)"
         "[D:0..7,F:0..63,T@:0..1=0]",
         "Velleman"},
        {"Nokia", {},
         "{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,S:8,F:8,6,^100m)*"
         "[D:0..255,S:0..255,F:0..255]",
         "Nokia", false, false, kTight},
        // Zenith: the function's width is the device number (5..8 bits); a single or double
        // start by the subdevice. Read as one frame per width, each function bit written as the
        // two symbols it sends, so the device comes from the frame's length. A function wider
        // than the device would lose its high bits: another code than the one asked for.
        {"Zenith", {},
         "{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1:2|2:2>(F:D),-90m)*[S:0..1,F:0..255,D:5..8]",
         "Zenith", false, false, {}, kIrpList, 0,
         {"{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1,-10,1,-1,1,-8|1,-1,1,-8,1,-10>(F:8),-90m)*"
          "[S:0..1,F:0..255,D:8..8=8]",
          "{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1,-10,1,-1,1,-8|1,-1,1,-8,1,-10>(F:7),-90m)*"
          "[S:0..1,F:0..127,D:7..7=7]",
          "{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1,-10,1,-1,1,-8|1,-1,1,-8,1,-10>(F:6),-90m)*"
          "[S:0..1,F:0..63,D:6..6=6]",
          "{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1,-10,1,-1,1,-8|1,-1,1,-8,1,-10>(F:5),-90m)*"
          "[S:0..1,F:0..31,D:5..5=5]"},
         nullptr,
         {{"F>>D", "function {F} does not fit in {D} bits (device {D})"}}},
        // XMP-1 sends the function in the high byte, XMP-2 in the low one: read before XMP.
        {"XMP-1", {},
         "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
         "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
         "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
         "-13.8m,S:4:4,C2:4,T:4,S:4,(F*256):16,210u,-80.4m)+"
         "{C1=-(S+S::4+15+OEM+OEM::4+D+D::4),C2=-(S+S::4+T+256*F+16*F+F+F::4)}"
         "[D:0..255,S:0..255,F:0..255,OEM:0..255=68]",
         "XMP-1", false, false, kXmp, kIrpList, 0,
         // Read with the function as the high byte of the 16 bits and the low byte 0; a
         // function of 0 is left to XMP, whose frame it is too.
         {"{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
          "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
          "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
          "-13.8m,S:4:4,C2:4,T:4,S:4,F:8,0:8,210u,-80.4m)+"
          "{C1=-(S+S::4+15+OEM+OEM::4+D+D::4),C2=-(S+S::4+T+F+F::4)}"
          "[D:0..255,S:0..255,F:1..255,OEM:0..255=68]"}},
        // XMP: 4-bit symbols of 136 us steps, two half-frames; T is 0 in the first frame and
        // 8 in the repeats. XMP-1 sends the function in the high byte, XMP-2 in the low one.
        {"XMP", {},
         "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
         "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
         "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
         "-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m)+"
         "{C1=-(S+S::4+15+OEM+OEM::4+D+D::4),C2=-(S+S::4+T+F+F::4+F::8+F::12)}"
         "[F:0..65535,D:0..255,S:0..255,OEM:0..255=68]",
         "XMP", false, false, kXmp},
        {"XMP-2", {},
         "{38k,136,msb}<210u,-760u|210u,-896u|210u,-1032u|210u,-1168u|210u,-1304u|210u,-1449u|"
         "210u,-1576u|210u,-1712u|210u,-1848u|210u,-1984u|210u,-2120u|210u,-2256u|210u,-2392u|"
         "210u,-2528u|210u,-2664u|210u,-2800u>([T=0][T=8],S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,"
         "-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m)+"
         "{C1=-(S+S::4+15+OEM+OEM::4+D+D::4),C2=-(S+S::4+T+F+F::4+F::8+F::12)}"
         "[D:0..255,S:0..255,F:0..255,OEM:0..255=68]",
         nullptr, false, false, kXmp},
        // X, the system, defaults to 0 here: code lists give device, subdevice, function. The
        // published frame sends T:1,X:7 as one byte of 2-bit symbols; written as that byte, and
        // read as a byte that is then split into the toggle and the system.
        {"Nokia32", {},
         "{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>((15,-10,D:8,S:8,(T*128+X):8,F:8,6,^100m)*,T=1-T)"
         "[D:0..255,S:0..255,F:0..255,T@:0..1=0,X:0..127=0]",
         "Nokia32", false, false, kTight, kIrpList, 0,
         {"{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,S:8,TX:8,F:8,6,^100m)*"
          "[D:0..255,S:0..255,F:0..255,TX:0..255]"},
         splitNokia32Byte},
    };
    return all;
}

// The generator's own forms: every field as the remote sends it, least significant bit first
// unless said otherwise, with the timings the generator has always rendered.
const std::vector<EntryText> &formEntryTexts()
{
    static const std::vector<EntryText> all = {
        {"NEC32-R", {"NEC"},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,1,^108m,(16,-4,1,^108m)*)"
         "[A:0..255,B:0..255,C:0..255,E:0..255]", nullptr, false, false, {},
         "NEC: 9 ms leader, 4.5 ms space, 562.5 us units, repeat codes every 108 ms"},
        {"NEC32-A", {},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,1,^108m)+"
         "[A:0..255,B:0..255,C:0..255,E:0..255]", nullptr, false, false, {},
         "NEC timing, the whole frame repeated every 108 ms"},
        {"NEC40-R", {},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,G:8,1,^108m,(16,-4,1,^108m)*)"
         "[A:0..255,B:0..255,C:0..255,E:0..255,G:0..255]", nullptr, false, false, {},
         "NEC timing, 40 bits"},
        {"NEC40-A", {},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,G:8,1,^108m)+"
         "[A:0..255,B:0..255,C:0..255,E:0..255,G:0..255]", nullptr, false, false, {},
         "NEC timing, 40 bits"},
        {"NEC42-R", {"NEC42R"},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:5,C:8,E:5,G:8,H:8,1,^108m,(16,-4,1,^108m)*)"
         "[A:0..255,B:0..31,C:0..255,E:0..31,G:0..255,H:0..255]", nullptr, false, false, {},
         "NEC timing, 13-bit custom code and its inverse, command and its inverse"},
        {"NEC42-A", {"NEC42A"},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:5,C:8,E:5,G:8,H:8,1,^108m)+"
         "[A:0..255,B:0..31,C:0..255,E:0..31,G:0..255,H:0..255]", nullptr, false, false, {},
         "NEC timing, 42 bits"},
        {"NEC48-R", {},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,G:8,H:8,1,^108m,(16,-4,1,^108m)*)"
         "[A:0..255,B:0..255,C:0..255,E:0..255,G:0..255,H:0..255]", nullptr, false, false, {},
         "NEC timing, 48 bits"},
        {"NEC48-A", {},
         "{38.0k,562.5}<1,-1|1,-3>(16,-8,A:8,B:8,C:8,E:8,G:8,H:8,1,^108m)+"
         "[A:0..255,B:0..255,C:0..255,E:0..255,G:0..255,H:0..255]", nullptr, false, false, {},
         "NEC timing, 48 bits"},
        {"SONY12", {},
         "{40.0k,600}<1,-1|2,-1>(4,-1,A:7,B:5,^45m)3+[A:0..127,B:0..31]", nullptr, false, false,
         {}, "Sony 12 bits: 7 command, 5 address, every 45 ms, at least three frames"},
        {"SONY15", {},
         "{40.0k,600}<1,-1|2,-1>(4,-1,A:7,B:8,^45m)3+[A:0..127,B:0..255]", nullptr, false, false,
         {}, "Sony 15 bits: 7 command, 8 address"},
        {"SONY20", {},
         "{40.0k,600}<1,-1|2,-1>(4,-1,A:7,B:5,C:8,^45m)3+[A:0..127,B:0..31,C:0..255]", nullptr,
         false, false, {}, "Sony 20 bits: 7 command, 5 address, 8 extended"},
        {"KASEIKYO", {},
         "{37.0k,432}<1,-1|1,-3>(8,-4,A:8,B:8,C:8,E:8,G:8,H:8,1,-173)+"
         "[A:0..255,B:0..255,C:0..255,E:0..255,G:0..255,H:0..255]", nullptr, false, false, {},
         "Kaseikyo 48 bits, 432 us units, a 173-unit gap"},
        // The older Matsushita format at the European remotes' unit; the North American ones
        // run at about 420 us.
        {"MATU22", {},
         "{38.0k,454}<2,-2|2,-6>(8,-6,A:5,B:6,C:5,E:6,2,-90)+[A:0..31,B:0..63,C:0..31,E:0..63]",
         nullptr, false, false, {}, "Matsushita 22 bits: 5 custom, 6 data, both inverted"},
        {"MATU24", {},
         "{38.0k,454}<2,-2|2,-6>(8,-6,A:6,B:6,C:6,E:6,2,-90)+[A:0..63,B:0..63,C:0..63,E:0..63]",
         nullptr, false, false, {}, "Matsushita 24 bits: 6 custom, 6 data, both inverted"},
        {"JVC16", {"JVC-H16"},
         "{38.0k,527}<1,-1|1,-3>(16,-8,(A:8,B:8,1,-45)+)[A:0..255,B:0..255]", nullptr, false,
         false, {}, "JVC 16 bits, leader on the first frame only, 45-unit gap"},
        {"MITU16", {},
         "{33.0k,300}<1,-3|1,-7>(A:8,B:8,1,-80)+[A:0..255,B:0..255]", nullptr, false, false, {},
         "Mitsubishi 16 bits without leader, 80-unit gap"},
        {"SHARP15", {},
         "{38.0k,264}<1,-3|1,-7>(A:5,B:8,1:2,1,-165,A:5,~B:8,2:2,1,-165)+[A:0..31,B:0..255]",
         nullptr, false, false, {}, "Sharp: 5 address, 8 command, check 1, then inverted"},
        {"DENON", {},
         "{38.0k,264}<1,-3|1,-7>(A:5,B:8,0:2,1,-165,A:5,~B:8,3:2,1,-165)+[A:0..31,B:0..255]",
         nullptr, false, false, {}, "Denon: 5 address, 8 command, check 0, then inverted"},
        {"SAMSUNG32-A", {"SAMSUNG-A", "SAMSUNG32"},
         "{38.0k,560}<1,-1|1,-3>(8,-8,A:8,B:8,C:8,E:8,1,^108m)+"
         "[A:0..255,B:0..255,C:0..255,E:0..255]", nullptr, false, false, {},
         "Samsung 32 bits, 4.5 ms leader and space, whole frame every 108 ms"},
        {"SAMSUNG32-R", {"SAMSUNG-R"},
         "{38.0k,560}<1,-1|1,-3>(8,-8,A:8,B:8,C:8,E:8,1,^108m,(8,-8,A:1,1,^108m)*)"
         "[A:0..255,B:0..255,C:0..255,E:0..255]", nullptr, false, false, {},
         "Samsung 32 bits, then leader, first bit and stop every 108 ms"},
        {"RC6-6-32", {},
         "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,6:3,<-2,2|2,-2>(T:1),A:8,B:8,C:8,E:8,^107m)*,"
         "T=1-T)[A:0..255,B:0..255,C:0..255,E:0..255,T@:0..1=0]", nullptr, false, false, {},
         "RC6 mode 6, 32 bits MSB first: customer high, low, device, function"},
        {"DISH", {},
         "{57.6k,400}<1,-7|1,-4>(1,-15,(A:-6,B:5,C:5,1,-15)+)[A:0..63,B:0..31,C:0..31]",
         nullptr, false, false, {},
         "Dish: function 6 bits MSB first, subdevice and device 5 bits; 400 us units"},
        {"PROTON", {},
         "{38.0k,500}<1,-1|1,-3>(16,-8,A:8,1,-8,B:8,1,^63m)+[A:0..255,B:0..255]", nullptr,
         false, false, {}, "Proton: device, a mark and a long space, function; every 63 ms"},
        {"SAMSUNG36", {},
         "{38.0k,500}<1,-1|1,-3>(9,-9,A:8,B:8,1,-9,C:4,E:8,~E:8,1,-60m)+"
         "[A:0..255,B:0..255,C:0..15,E:0..255]", nullptr, false, false, {},
         "Samsung 36 bits: device, subdevice, a long space, extra 4, function, ~function"},
    };
    return all;
}
// clang-format on

std::vector<Entry> buildAll(const std::vector<EntryText> &list)
{
    std::vector<Entry> out;
    out.reserve(list.size());
    for (const EntryText &s : list)
        out.push_back(build(s));
    return out;
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

int32_t Entry::carrierTenthKHz() const
{
    return static_cast<int32_t>(std::lround(program->carrierHz() / 100.0));
}

const irp::Parameter *Entry::parameter(std::string_view n) const
{
    for (const irp::Parameter &p : program->parameters())
        if (p.name == n)
            return &p;
    return nullptr;
}

bool Entry::hasParameter(std::string_view n) const
{
    return parameter(n) != nullptr;
}

const std::vector<Entry> &entries()
{
    static const std::vector<Entry> all = buildAll(entryTexts());
    return all;
}

const std::vector<Entry> &generatorForms()
{
    // A frame longer than its period (an NEC48 frame of many one bits) has always been
    // followed by at least 10 ms before the next one.
    static const std::vector<Entry> all = [] {
        std::vector<Entry> forms = buildAll(formEntryTexts());
        for (Entry &e : forms)
            e.minGapUs = 10000.0;
        return forms;
    }();
    return all;
}

const Entry *find(std::string_view name)
{
    for (const Entry &e : entries()) {
        if (equalsIgnoreCase(name, e.name))
            return &e;
    }
    for (const Entry &e : entries()) {
        for (const std::string &a : e.aliases)
            if (equalsIgnoreCase(name, a))
                return &e;
    }
    return nullptr;
}

const std::vector<NotHeld> &notHeld()
{
    // A row's carrier of 0 marks it empty, so a code sent without a carrier has no row form.
    static const std::vector<NotHeld> all = {
        {"Barco", "Barco is sent without a carrier (unmodulated), which a table row cannot hold: "
                  "a carrier of 0 marks an empty row"},
    };
    return all;
}

const NotHeld *findNotHeld(std::string_view name)
{
    for (const NotHeld &n : notHeld())
        if (equalsIgnoreCase(name, n.name))
            return &n;
    return nullptr;
}

Reading readingOf(const Entry &entry, const irp::Values &values)
{
    Reading r;
    r.protocol = entry.decodedAs.empty() ? entry.name : entry.decodedAs;
    const auto get = [&values](const char *n) -> std::optional<int64_t> {
        auto it = values.find(n);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
    r.device = static_cast<int>(get("D").value_or(0));
    r.function = static_cast<int>(get("F").value_or(0));
    if (const std::optional<int64_t> s = get("S")) {
        r.subdevice = static_cast<int>(*s);
        if (entry.subdeviceHiddenAtDefault) {
            irp::Values others = values;
            others.erase("S");
            if (entry.program->defaultOf("S", others) == *s)
                r.subdevice = -1;
        }
    }
    return r;
}

CodeValues valuesFor(const Entry &entry, int64_t device, int64_t subdevice, int64_t function)
{
    CodeValues out;
    const auto put = [&](const char *n, int64_t v, const char *what) {
        const irp::Parameter *p = entry.parameter(n);
        if (p == nullptr) {
            out.error = entry.name + " has no " + what;
            return false;
        }
        if (v < p->min || v > p->max) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s %s must be %lld..%lld, got %lld", entry.name.c_str(),
                          what, static_cast<long long>(p->min), static_cast<long long>(p->max),
                          static_cast<long long>(v));
            out.error = buf;
            return false;
        }
        out.values[n] = v;
        return true;
    };
    if (entry.hasParameter("D") || device != 0) {
        if (!put("D", device, "device"))
            return out;
    }
    if (subdevice >= 0 && !put("S", subdevice, "subdevice"))
        return out;
    if (entry.hasParameter("F") || function != 0) {
        if (!put("F", function, "function"))
            return out;
    }
    for (const irp::Parameter &p : entry.program->parameters()) {
        if (!p.hasDefault && out.values.count(p.name) == 0) {
            out.error = entry.name + " needs " + p.name + ", which a code line does not give";
            return out;
        }
    }
    if (std::string refusal = refusalOf(entry, out.values); !refusal.empty()) {
        out.error = std::move(refusal);
        return out;
    }
    out.ok = true;
    return out;
}

std::string refusalOf(const Entry &entry, const irp::Values &values)
{
    for (const Entry::Limit &limit : entry.limits) {
        std::string error;
        const std::optional<int64_t> lost = limit.lost.evaluate(values, error);
        if (!lost)
            return entry.name + ": " + error;
        if (*lost == 0)
            continue;
        std::string text;
        const std::string &r = limit.refusal;
        for (size_t i = 0; i < r.size(); ++i) {
            const size_t close = r[i] == '{' ? r.find('}', i) : std::string::npos;
            if (close == std::string::npos) {
                text += r[i];
                continue;
            }
            const std::string name = r.substr(i + 1, close - i - 1);
            std::optional<int64_t> v;
            if (auto it = values.find(name); it != values.end())
                v = it->second;
            else
                v = entry.program->defaultOf(name, values);
            text += v ? std::to_string(*v) : r.substr(i, close - i + 1);
            i = close;
        }
        return entry.name + ": " + text;
    }
    return {};
}

} // namespace qmx::irtable
