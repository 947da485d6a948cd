// The 36 argument signatures of the option set and its parser. The help texts are shown in the failure text
// of a parse and are kept word for word, oddities included.

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "clavex/ArgSig.hpp"
#include "clavex/MainData.hpp"
#include "clavex/Readers.hpp"
#include "os/Directories.hpp"
#include "platform/Lazy.hpp"
#include "zarn/api/JsonFormatters.hpp"
#include "zarn/internal/ZarnCliConfig.hpp"

namespace zarn::internal {

namespace {

using clavex::arg;
using clavex::ArgSig;

// One field's declaration; its reader and its default follow from the field's type.
struct FieldDecl {
  // The name of the struct member at the same index. No check compares the two, so a renamed or
  // moved member needs its row changed by hand.
  std::string_view field;
  // Carries a name where the option is not called after its field: showVersion is declared as
  // "version", threadCountRaw as "jobs".
  arg decl;
  bool hasDefault;  // the field has an option default function
};

// In field order.
std::array<FieldDecl, 36> declarations() {
  // A row is matched to its field by position alone. If the rows of ticker (index 3) and debugLog
  // (index 4) changed places, "ticker" would get the reader of a Flag and "debugLog" that of an
  // optional boolean, and the code would still compile. The array size rejects a row too many, but
  // a missing one only leaves an empty declaration at the end, so count the rows whenever a field
  // is added or removed.
  return {{
      {"noDaemon", arg{.doc = "Run without a long-lived background daemon. Must be the first argument."}, true},
      {"showVersion", arg{.name = "version", .doc = "Show zarn version information and exit.", .short_ = u'v'}, true},
      {"ringBell",
       arg{.name = "bell",
           .doc = "Ring the bell once if the run completes successfully, twice if it fails.",
           .short_ = u'b',
           .hidden = true},
       true},
      {"ticker",
       arg{.doc = "Enable or disable the ticker log, which provides information on running\n"
                  "           tasks and where each log line came from"},
       true},
      {"debugLog", arg{.name = "debug", .doc = "Show debug output on STDOUT", .short_ = u'd', .hidden = true}, true},
      {"keepGoing", arg{.doc = "Continue build, even after build failures.", .short_ = u'k'}, true},
      {"extraSystemProperties",
       arg{.name = "define", .doc = "Define (or overwrite) a system property.", .short_ = u'D'},
       true},
      {"threadCountRaw",
       arg{.name = "jobs",
           .doc = "The number of parallel threads. It can be an integer e.g. `5`\n"
                  "           meaning 5 threads, an expression e.g. `0.5C` meaning\n"
                  "           half as many threads as available cores, or `C-2`\n"
                  "           meaning 2 threads less than the number of cores. `1` disables\n"
                  "           parallelism and `0` (the default) uses 1 thread per core.",
           .short_ = u'j'},
       true},
      {"imports", arg{.name = "import", .doc = "Additional ivy dependencies to load into zarn, e.g. plugins."}, true},
      {"interactive",
       arg{.doc = "Run Zarn in interactive mode, suitable for opening REPLs and taking user input.\n"
                  "          Identical to --no-daemon. Must be the first argument.",
           .short_ = u'i'},
       true},
      {"help", arg{.doc = "Print this help message and exit."}, false},
      {"helpAdvanced", arg{.doc = "Print a internal or advanced command flags not intended for common usage"}, false},
      {"watch", arg{.doc = "Watch and re-run the given tasks when when their inputs change.", .short_ = u'w'}, true},
      {"watchViaFsNotify",
       arg{.name = "notify-watch",
           .doc = "Use filesystem based file watching instead of polling based one (defaults to true).",
           .hidden = true},
       true},
      {"leftoverArgs", arg{.name = "task", .doc = "The name or a query of the tasks(s) you want to build."}, true},
      {"color",
       arg{.doc = "Toggle colored output; by default enabled only if the console is interactive\n"
                  "         or FORCE_COLOR environment variable is set, and NO_COLOR is not set"},
       true},
      {"metaLevel",
       arg{.doc = "Select a meta-level to run the given tasks. Level 0 is the main project in `build.zarn`,\n"
                  "           level 1 the first meta-build in `zarn-build/build.zarn`, etc.\n"
                  "           If negative, -1 means the deepest meta-build (boostrap build), -2 the second deepest "
                  "meta-build, etc."},
       true},
      {"allowPositional",
       arg{.doc = "Allows command args to be passed positionally without `--arg` by default", .hidden = true},
       true},
      {"bsp",
       arg{.doc = "Enable BSP server mode. Typically used by a BSP client when starting the Zarn BSP server.",
           .hidden = true},
       false},
      {"bspInstall", arg{.doc = "Create zarn-bsp.json with Zarn details under .bsp/", .hidden = true}, false},
      {"bspWatch",
       arg{.doc = "Automatically reload the build when its sources change when running the BSP server (defaults to "
                  "true).",
           .hidden = true},
       true},
      {"noBuildLock",
       arg{.doc = "Evaluate tasks / commands without acquiring an exclusive lock on the Zarn output directory",
           .hidden = true},
       true},
      {"noWaitForBuildLock",
       arg{.doc = "Do not wait for an exclusive lock on the Zarn output directory to evaluate tasks / commands.",
           .hidden = true},
       true},
      {"offline",
       arg{.doc = "\n"
                  "        Try to work offline.\n"
                  "        This tells modules that support it to work offline and avoid any access to the internet.\n"
                  "        This is on a best effort basis.\n"
                  "        There are currently no guarantees that modules don't attempt to fetch remote sources.\n"
                  "      ",
           .hidden = true},
       true},
      {"noFilesystemChecker",
       arg{.doc = "\n"
                  "        Globally disables the checks that prevent you from reading and writing to disallowed\n"
                  "        files or folders during evaluation. Useful as an escape hatch in case you desperately\n"
                  "        need to do something unusual and you are willing to take the risk\n"
                  "      ",
           .hidden = true},
       true},
      {"useFileLocks",
       arg{.doc = "\n"
                  "        Use traditional file-based locking instead of PID-based locking for the Zarn daemon.\n"
                  "        This removes the chance of race conditions when claiming the lock after a crash, but\n"
                  "        may have issues on some filesystems that do not support lock (e.g. docker mounts on mac)\n"
                  "      ",
           .hidden = true},
       true},
      {"tabComplete", arg{.doc = "Runs Zarn in tab-completion mode", .hidden = true}, true},
      {"home", arg{.doc = "Unsupported, but kept for compatibility", .short_ = u'h', .hidden = true}, true},
      {"repl",
       arg{.doc = "Open a Scala REPL with the classpath of the meta-level 1 build module (zarn-build/).\n"
                  "        Implies options `--meta-level 1` and `--no-server`."},
       true},
      {"noServer", arg{.doc = "Deprecated, use `--no-deamon` instead", .hidden = true}, true},
      {"silent", arg{.doc = "Unsupported, but kept for compatibility", .short_ = u's', .hidden = true}, true},
      {"disableCallgraph",
       arg{.name = "disable-callgraph", .doc = "Unsupported, but kept for compatibility", .hidden = true},
       true},
      {"disablePrompt", arg{.doc = "Unsupported, but kept for compatibility", .hidden = true}, true},
      {"enableTicker", arg{.doc = "Unsupported, but kept for compatibility", .hidden = true}, true},
      {"disableTicker", arg{.doc = "Deprecated, use `--ticker false` instead", .hidden = true}, false},
      {"jshell",
       arg{.doc = "Open a JShell REPL with the classpath of the meta-level 1 build module (zarn-build/).\n"
                  "               This is useful for interactively testing and debugging your build logic."},
       true},
  }};
}

// The tuple from fields() holds const references; stripping both parts gives the bare member type,
// so index 3 goes from const std::optional<bool>& to std::optional<bool>. The exact type
// comparisons in readerFor and absentValue depend on this.
template <std::size_t I>
using FieldType = std::remove_cvref_t<std::tuple_element_t<I, decltype(std::declval<const ZarnCliConfig&>().fields())>>;

// The reader of a field's kind. Wrapping readers are built per field; the plain ones are shared.
template <typename T>
clavex::ReaderPtr readerFor() {
  using namespace clavex;
  // The choice is made at compile time by exact type, and just the matching branch is instantiated
  // for a given T.
  if constexpr (std::is_same_v<T, Flag>) {
    return FlagRead::instance();
  } else if constexpr (std::is_same_v<T, bool>) {
    // Flag and bool are distinct kinds although both end up as on or off: a Flag starts off when
    // absent, while a plain bool starts as true.
    return BooleanRead::instance();
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    // The optional wrapper keeps "not given" apart from an explicit false, which matters for
    // ticker, color and enableTicker.
    return optionRead(BooleanRead::instance());
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return optionRead(StringRead::instance());
  } else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
    return optionRead(IntRead::instance());
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    return mapRead(StringRead::instance(), StringRead::instance());
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return seqRead(StringRead::instance());
  } else if constexpr (std::is_same_v<T, Leftover<std::string>>) {
    return leftoverRead(StringRead::instance());
  } else {
    // The condition depends on T, so it is checked only for a type that reaches this branch. A
    // field of a new kind therefore stops the build here instead of being read as a path.
    static_assert(std::is_same_v<T, os::Path>, "a field kind without a reader");
    // A member of the JSON formatters, which are set up with it.
    return api::JsonFormatters::instance().pathTokensReader();
  }
}

// A field's value when its option is not given: off, empty, true for the two plain booleans (both are on
// unless switched off), the user's home directory for the path.
template <typename T>
T absentValue() {
  // This must come before the general case, because T{} would give false. It applies to
  // watchViaFsNotify and bspWatch.
  if constexpr (std::is_same_v<T, bool>) {
    return true;
  } else if constexpr (std::is_same_v<T, os::Path>) {
    // Looked up when the default function runs, not while the signatures are being built.
    return os::home();
  } else {
    return T{};
  }
}

// Joins the two sources of a signature: the row supplies the name, the texts and whether a default
// exists, while the index supplies the type, from which the reader and the default value follow.
template <std::size_t I>
ArgSig signature(const FieldDecl& d) {
  using T = FieldType<I>;
  // Stays empty for the five rows marked false (help, helpAdvanced, bsp, bspInstall,
  // disableTicker), all of them Flags, so their signatures carry no default.
  clavex::DefaultPtr defaultFn;
  // The argument is ignored because no default here depends on anything but the field's type.
  if (d.hasDefault) defaultFn = clavex::makeDefault([](const std::any&) { return absentValue<T>(); });
  return ArgSig::create(d.field, d.decl, std::move(defaultFn), readerFor<T>());
}

// Expands to one signature call per index, 0 to 35, so the vector has the order of the fields.
template <std::size_t... I>
std::vector<ArgSig> signatures(std::index_sequence<I...>) {
  // The table lives only for this call. The field names are views of string literals, which last
  // as long as the program, so they stay valid afterwards.
  const auto decls = declarations();
  return {signature<I>(decls[I])...};
}

// Value i becomes field i.
template <std::size_t... I>
ZarnCliConfig build(const std::vector<std::any>& values, std::index_sequence<I...>) {
  // Types come from the order of fields(), positions from the order of the struct's members, so
  // the two must agree. For example, values[16] is read as std::optional<std::int32_t> and
  // initialises metaLevel. A mismatch between different types would usually fail to compile, but
  // two neighbouring Flags listed in a different order in fields() would be exchanged unnoticed.
  return ZarnCliConfig{clavex::fieldValue<FieldType<I>>(values, I)...};
}

// Uses one index sequence, 0 to arity() - 1, both for the signatures and for reading the values
// back, so that value i belongs to signature i.
clavex::ParserForClass<ZarnCliConfig> buildParser() {
  using Fields = std::make_index_sequence<ZarnCliConfig::arity()>;
  // The callback is the way back from parsed values to the record. It skips its first argument,
  // since building a ZarnCliConfig needs the values alone.
  auto data = clavex::MainData<ZarnCliConfig>::create(
      "apply", clavex::main{}, signatures(Fields()),
      [](const std::any&, const std::vector<std::any>& values) { return build(values, Fields()); });
  // The std::any holds a pointer to const, not a copy, so a cast must name const
  // ZarnCliConfigCompanion*. The pointer stays usable because the companion is held in a
  // function-local static. Being wrapped in a lambda, the companion is not fetched merely by
  // building the parser.
  return clavex::ParserForClass<ZarnCliConfig>(std::move(data),
                                               [] { return std::any(&ZarnCliConfigCompanion::instance()); });
}

}  // namespace

const clavex::ParserForClass<ZarnCliConfig>& ZarnCliConfig::parser() {
  // Receives the function itself, not its result, so the signatures are not built when this static
  // is set up but at the first get(). Being static, it also keeps the returned reference valid
  // after the call.
  static const platform::Lazy<clavex::ParserForClass<ZarnCliConfig>> parser(buildParser);
  return parser.get();
}

}  // namespace zarn::internal
