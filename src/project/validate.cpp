/*
 * Checks a parsed project file and reports the problems in several forms. validate runs each
 * section's checks on one validator in a fixed order. Each check appends a Problem through add,
 * which joins the path with dots and finds its line in the parse tree. The problems are then
 * sorted by line, then message. checkText parses and validates; validateFile reads from disk and
 * reduces the results to strings. validateText prefixes each line with the path or writes the ok
 * summary, and cmdValidate prints to standard output or error and sets the exit code.
 */
#include "project/validate.hpp"

#include <algorithm>

#include "cli/context.hpp"
#include "cli/gofmt.hpp"
#include "cli/read_file.hpp"
#include "project/load.hpp"
#include "project/patterns.hpp"
#include "project/validator.hpp"

namespace morvend::project {

std::string Problem::str() const {
  // A line below 1 means add found no node for the path, so the line prefix is left out.
  if (line < 1) return path + ": " + msg;
  return goSprintf("line %v: %s: %s", line, path, msg);
}

std::vector<Problem> validate(const File& f) {
  validator v(f);
  v.top();
  v.matrix();
  v.runner();
  v.templates();
  v.scenarios();
  v.checkpoints();
  v.stages();
  v.triggers();
  v.release();
  v.variables();
  // Problems without a line (0) sort first. The stable sort keeps equal line and message pairs in
  // the order the sections added them.
  std::stable_sort(v.out.begin(), v.out.end(), [](const Problem& a, const Problem& b) {
    if (a.line != b.line) return a.line < b.line;
    return a.msg < b.msg;
  });
  return std::move(v.out);
}

void validator::add(std::string msg, const Path& path) {
  std::string dotted;
  for (const auto& seg : path) {
    if (!dotted.empty()) dotted += '.';
    dotted += seg;
  }
  uint32_t node = f.root ? f.root->locate(path) : Node::none;
  int line = node == Node::none ? 0 : f.root->at(node).line;
  out.push_back(Problem{line, std::move(dotted), std::move(msg), node});
}

void validator::watches(const Watches& ws, bool offAllowed, const Path& path) {
  const Path base = path + "watch";
  for (const auto& [name, w] : ws) {
    const Path at = base + name;
    // Names longer than 31 characters are refused even when they match the pattern.
    if (!matches(patterns().nameRe, name) || name.size() > 31) {
      add("watch name: lowercase letters, digits and dashes (at most 31)", at);
    }
    // An off watch has no serial or on to check, so once off is judged allowed or not, the watch
    // is done.
    if (w.off) {
      if (!offAllowed) add("off is for a scenario (it switches a template's watch off)", at);
      continue;
    }
    if (w.serial.empty() || w.serial.size() > 512) {
      add("serial: a regular expression (RE2), at most 512 characters", at);
    } else {
      // The serial is compiled so RE2's own message can be reported. Logging is off so that a
      // failed compile prints nothing itself.
      RE2::Options opts;
      opts.set_log_errors(false);
      RE2 re(w.serial, opts);
      if (!re.ok()) add("serial: " + re.error(), at);
    }
    if (!has(vocabulary().validWatchOn, w.on)) add("on: fail, mark or event", at);
  }
  if (ws.size() > 32) add("at most 32 watches", base);
}

void validator::fwCfg(const FwCfg& entries, const Path& path) {
  if (entries.size() > 16) add("fw_cfg: at most 16 entries", path);
  for (const auto& [name, value] : entries) {
    // Names containing ".." are refused even when they match the pattern.
    if (!matches(patterns().fwCfgName, name) || name.find("..") != std::string::npos) {
      add(goSprintf("fw_cfg name %s: opt/ then lowercase letters, digits and / . _ -",
                    goQuote(name)),
          path);
    }
    if (value.size() > 4096) add(goSprintf("fw_cfg %s: at most 4096 bytes", name), path);
  }
}

// Finds a cycle in the scenarios' after lists by a three-color depth-first search. It returns the
// first cycle found as "a -> b -> a", or "" if there is none. For example, with a after b and b
// after a: a and b turn grey, then b's after meets grey a, giving "a -> b -> a".
std::string afterCycle(const std::map<std::string, Scenario>& scenarios) {
  enum Color { white, grey, black };
  // The string_view keys point into the scenarios map, which outlives this function.
  std::map<std::string_view, Color> color;
  for (const auto& [name, s] : scenarios) color[name] = white;
  std::vector<std::string_view> stack;

  // An explicit stack of (name, next entry of its after) so that a long
  // chain of scenarios cannot exhaust the call stack.
  struct Frame {
    std::map<std::string, Scenario>::const_iterator at;
    size_t next = 0;
  };
  for (auto start = scenarios.begin(); start != scenarios.end(); ++start) {
    if (color[start->first] != white) continue;
    std::vector<Frame> frames{{start}};
    color[start->first] = grey;
    stack.push_back(start->first);
    while (!frames.empty()) {
      // The frame is fetched again on each pass, because pushing a new frame may reallocate the
      // vector.
      Frame& fr = frames.back();
      std::string_view name = fr.at->first;
      const auto& after = fr.at->second.after;
      if (fr.next == after.size()) {
        stack.pop_back();
        color[name] = black;
        frames.pop_back();
        continue;
      }
      const std::string& m = after[fr.next++];
      auto it = color.find(m);
      // Names that are not scenarios, and a scenario naming itself, are skipped here.
      if (it == color.end() || m == name) continue;
      if (it->second == grey) {
        auto pos = std::find(stack.rbegin(), stack.rend(), std::string_view(m));
        std::string text;
        // pos.base() - 1 is the forward position of the grey scenario. From there to the top of
        // the stack is the path back to it.
        for (auto p = pos.base() - 1; p != stack.end(); ++p) text += std::string(*p) + " -> ";
        return text + m;
      }
      if (it->second == white) {
        it->second = grey;
        stack.push_back(it->first);
        frames.push_back({scenarios.find(m)});
      }
    }
  }
  return "";
}

Checked checkText(std::string_view text, const std::stop_token& stop) {
  Checked c{parse(text, stop), {}};
  // A stop that arrives after a successful parse still gives "stopped" and skips validation.
  if (c.file && stop.stop_requested()) c.file = fail("stopped");
  if (c.file) c.problems = validate(*c.file);
  return c;
}

Outcome validateFile(const std::string& path) {
  Outcome o;
  auto bytes = readFileUpTo(path, projectFileMax, "a project file");
  // A read error is wrapped as a failed parse, so both kinds of failure end as one problem below.
  Checked c = bytes ? checkText(*bytes) : Checked{std::unexpected(bytes.error()), {}};
  if (!c.file) {
    o.problems.push_back(c.file.error().text);
    return o;
  }
  // The file loaded, even if problems follow, so the counts are filled in.
  o.loaded = true;
  o.scenarios = c.file->scenarios.size();
  o.stages = c.file->stages.size();
  for (const auto& p : c.problems) o.problems.push_back(p.str());
  return o;
}

ValidateText validateText(const std::string& path) {
  Outcome o = validateFile(path);
  ValidateText t;
  t.ok = o.ok();
  if (t.ok) {
    t.lines.push_back(
        goSprintf("%s: ok (%d scenarios, %d custom stages)", path, o.scenarios, o.stages));
    return t;
  }
  for (const auto& p : o.problems) t.lines.push_back(goSprintf("%s: %s", path, p));
  return t;
}

}  // namespace morvend::project

namespace morvend {

int cmdValidate(Context& ctx, const Words& words) {
  // Only the first word is used, and the default is morvend.yaml. Exit 0 when ok and 1 otherwise,
  // with the lines on standard error.
  std::string path = words.empty() ? "morvend.yaml" : words[0];
  auto text = project::validateText(path);
  for (const auto& line : text.lines) {
    if (text.ok) {
      out(ctx, line + "\n");
    } else {
      err(ctx, line + "\n");
    }
  }
  return text.ok ? 0 : 1;
}

}  // namespace morvend
