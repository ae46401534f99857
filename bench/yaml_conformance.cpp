// Runs the YAML case table of tests/project/yaml_cases.hpp through each YAML
// parser compiled in (HAVE_FYAML, HAVE_YAMLCPP, HAVE_LIBYAML): a malformed
// case must fail, a well-formed one must parse. Prints one line per parser
// with its score, and with -v every case it got wrong.
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "project/yaml_cases.hpp"

#ifdef HAVE_FYAML
#include <libfyaml.h>
#endif
#ifdef HAVE_YAMLCPP
#include <yaml-cpp/yaml.h>
#endif
#ifdef HAVE_LIBYAML
#include <yaml.h>
#endif

namespace {

using Parser = std::function<bool(const std::string&)>;  // true: the stream parsed

#ifdef HAVE_FYAML
// Diagnostics go to an output function that drops them, so malformed cases print nothing. Events
// are pulled and freed until the parser returns none, and the stream's error flag then gives the
// result. Documents that declare no version are read as YAML 1.2.
bool fyaml(const std::string& text) {
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  fy_diag_cfg dcfg;
  fy_diag_cfg_default(&dcfg);
  dcfg.fp = nullptr;
  // A lambda that captures nothing converts to the plain function pointer the diagnostic settings
  // take; it discards every message.
  dcfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
  fy_diag* diag = fy_diag_create(&dcfg);
  cfg.diag = diag;
  fy_parser* p = fy_parser_create(&cfg);
  fy_parser_set_string(p, text.data(), text.size());
  while (fy_event* e = fy_parser_parse(p)) fy_parser_event_free(p, e);
  // A null event ends the loop both at the stream's end and at an error, so only this flag tells
  // the two apart.
  bool ok = !fy_parser_get_stream_error(p);
  fy_parser_destroy(p);
  fy_diag_destroy(diag);
  return ok;
}
#endif

#ifdef HAVE_YAMLCPP
// LoadAll reads every document of the stream. Any std::exception it throws, its parse errors among
// them, counts as a refusal.
bool yamlcpp(const std::string& text) {
  try {
    (void)YAML::LoadAll(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
#endif

#ifdef HAVE_LIBYAML
// Events are pulled one by one until STREAM-END; the first call that fails marks the stream
// refused. Each event is deleted once its type has been read.
bool libyaml(const std::string& text) {
  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  bool ok = true;
  for (;;) {
    yaml_event_t e;
    if (!yaml_parser_parse(&p, &e)) {
      ok = false;
      break;
    }
    // The type is read before the delete, which releases the event.
    bool end = e.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&e);
    if (end) break;
  }
  yaml_parser_delete(&p);
  return ok;
}
#endif

// `morvend validate` on the case written to a file: a syntax error is a
// first line "<file>: yaml: line N:".
Parser morvend(const std::string& bin, const std::string& dir) {
  // bin and dir are captured by value, so the Parser stays usable after morvend returns. Every
  // case overwrites the same dir/case.yaml, so cases must run one after another.
  return [bin, dir](const std::string& text) {
    std::string path = dir + "/case.yaml";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // Redirections apply from left to right: stderr is joined to the pipe first, then stdout alone
    // is sent to /dev/null.
    std::string cmd = bin + " validate " + path + " 2>&1 >/dev/null";
    FILE* out = popen(cmd.c_str(), "r");
    char line[512] = {0};
    bool got = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    std::string head = path + ": yaml: line ";
    // Only a first line beginning "<path>: yaml: line " counts as a refusal. Other output, or none
    // at all, counts as parsed, so a run that fails for another reason reads as accepted.
    return !(got && std::strncmp(line, head.c_str(), head.size()) == 0);
  };
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::string bin, dir = "/tmp";
  // Unknown words are skipped. --morvend takes the next two words, and is ignored unless both are
  // there: with argc 4 and i 1, 3 < 4 holds and argv[2] and argv[3] are taken.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0)
      verbose = true;
    else if (std::strcmp(argv[i], "--morvend") == 0 && i + 2 < argc)
      bin = argv[++i], dir = argv[++i];
  }
  std::vector<std::pair<std::string, Parser>> parsers;
#ifdef HAVE_FYAML
  parsers.emplace_back("libfyaml " + std::string(fy_library_version()), fyaml);
#endif
#ifdef HAVE_YAMLCPP
  parsers.emplace_back("yaml-cpp", yamlcpp);
#endif
#ifdef HAVE_LIBYAML
  parsers.emplace_back("libyaml " + std::string(yaml_get_version_string()), libyaml);
#endif
  // morvend is tested only when --morvend named a binary.
  if (!bin.empty()) parsers.emplace_back("morvend validate", morvend(bin, dir));

  namespace c = morvend_yaml_cases;
  // The case counts become the "x / y" denominators of each score line.
  const size_t bad = std::size(c::malformed), good = std::size(c::wellFormed);
  std::printf("%-22s %18s %18s %10s\n", "parser", "malformed refused", "well-formed read", "total");
  for (auto& [name, parse] : parsers) {
    std::vector<std::string> wrong;
    size_t refused = 0, read = 0;
    for (const auto& k : c::malformed) {
      if (!parse(std::string(k.text)))
        ++refused;
      else
        wrong.push_back("  accepts " + std::string(k.name) + " " + std::string(k.production));
    }
    for (const auto& k : c::wellFormed) {
      if (parse(std::string(k.text)))
        ++read;
      else
        wrong.push_back("  refuses " + std::string(k.name) + " " + std::string(k.production));
    }
    std::printf("%-22s %12zu / %-3zu %12zu / %-3zu %4zu / %zu\n", name.c_str(), refused, bad, read,
                good, refused + read, bad + good);
    // The list of wrong cases is collected on every run but printed only with -v, under its
    // parser's score line.
    if (verbose) {
      for (const auto& w : wrong) std::printf("%s\n", w.c_str());
    }
  }
}
