// gen_completions USAGE_TEXTS OUT_DIR [MANUAL]: writes morvend.bash, _morvend
// (zsh) and morvend.fish from the program's usage texts; the manual, when
// given, lends each word the first sentence of its section as a description
// for the shells that show one.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "usage_grammar.hpp"

using morvend_tools::Grammar;

namespace {

// "runs wait" or "validate" -> the first sentence of that command's section;
// a family without a section of its own ("runs") -> its sub-commands.
using Descriptions = std::map<std::string, std::string>;

// Accepts only lowercase letters and hyphens, starting with a letter. This lets manual headings
// tell command words like 'runs' or 'wait' from placeholders such as '<id>' or from flags.
bool isWord(const std::string& w) {
  if (w.empty() || w[0] < 'a' || w[0] > 'z') return false;
  for (char c : w) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

// Makes a description fit inside the single quotes that the zsh and fish outputs wrap it in.
// Apostrophes become a typographic one, and the other quoting characters are dropped. The text
// then stops before the first '. ' or a final '.', so 'Waits for a reply. Then exits.' gives
// 'Waits for a reply'.
std::string firstSentence(std::string text) {
  // Shell quoting stays simple: no quotes, backticks or backslashes inside.
  std::string clean;
  for (char c : text) {
    if (c == '\'') {
      clean += "\u2019";
    } else if (c != '`' && c != '"' && c != '\\') {
      clean += c;
    }
  }
  auto stop = clean.find(". ");
  if (stop == std::string::npos && clean.ends_with('.')) stop = clean.size() - 1;
  if (stop != std::string::npos) clean.resize(stop);
  // A text over 70 bytes is cut at the last space at or before byte 66, then given '...', so the
  // result stays at most 69 bytes.
  if (clean.size() > 70) {
    clean.resize(clean.rfind(' ', 66));
    clean += "...";
  }
  return clean;
}

// Reads each heading's first two words and the first prose paragraph under it. One word, or a
// second that is not a command word, describes that command. Two words describe a sub-command and
// record it under its family. try_emplace keeps the first heading for each key when the manual
// repeats one.
Descriptions readManual(const std::string& md) {
  Descriptions d;
  std::vector<std::string> lines;
  std::istringstream in(md);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::map<std::string, std::string> families;
  const std::string head = "### `morvend ";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(head)) continue;
    std::istringstream words(
        lines[i].substr(head.size(), lines[i].find('`', head.size()) - head.size()));
    std::string first, second;
    words >> first >> second;
    if (!isWord(first)) continue;
    std::string para;
    // Before the paragraph starts, lines that are code fences, list items, tables, shell lines or
    // indented are skipped. Once prose has started, the first such line or a blank line ends it.
    // The next heading ends the search either way.
    for (size_t j = i + 1; j < lines.size() && !lines[j].starts_with("#"); ++j) {
      const std::string& l = lines[j];
      bool prose = !l.empty() && !l.starts_with("```") && l[0] != '-' && l[0] != '|' &&
                   l[0] != '$' && l[0] != ' ';
      if (prose) {
        para += (para.empty() ? "" : " ") + l;
      } else if (!para.empty()) {
        break;
      }
    }
    std::string sentence = firstSentence(para);
    if (!isWord(second)) {
      d.try_emplace(first, sentence);
      continue;
    }
    // A family is described by its sub-commands, in the manual's order.
    if (d.try_emplace(first + " " + second, sentence).second) {
      std::string& subs = families[first];
      subs += (subs.empty() ? "" : ", ") + second;
    }
  }
  // A family gets its sub-command list only when the manual gave it no section of its own, since
  // try_emplace leaves an existing entry. For example, sections for 'runs wait' then 'runs show'
  // give 'runs' the text 'wait, show'.
  for (const auto& [family, subs] : families) d.try_emplace(family, firstSentence(subs));
  return d;
}

// Words with their descriptions, one "word<TAB>description" per entry.
std::vector<std::pair<std::string, std::string>> described(const std::set<std::string>& words,
                                                           const Descriptions& d,
                                                           const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& w : words) {
    // Sub-commands are looked up as 'cmd sub' and top-level words with an empty prefix. A word
    // without a manual entry gets an empty description.
    auto it = d.find(prefix + w);
    out.emplace_back(w, it == d.end() ? "" : it->second);
  }
  return out;
}

// Words are joined by single spaces in the set's sorted order.
std::string joined(const std::set<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// bash gets no descriptions. It completes top-level words at position one, a command's
// sub-commands at position two, and flags when the current word starts with '-'.
std::string bash(const Grammar& g) {
  std::ostringstream s;
  s << "# bash completion for morvend (generated from its usage texts)\n"
    << "_morvend_subs() {\n"
    << "  case $1 in\n";
  // _morvend_subs maps a command to its sub-commands and prints nothing for other commands.
  for (const auto& [cmd, subs] : g.subs)
    s << "    " << cmd << ") echo \"" << joined(subs) << "\" ;;\n";
  s << "  esac\n"
    << "}\n"
    << "_morvend() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} cmd=${COMP_WORDS[1]} sub=${COMP_WORDS[2]}\n"
    << "  local words=\"\"\n"
    << "  local top=\"" << joined(g.commands) << "\"\n"
    << "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
    << "    words=$top\n"
    << "  elif [[ $cmd == help ]]; then\n"
    << "    # help takes command words, never files\n"
    << "    compopt +o default 2>/dev/null\n"
    << "    if [[ $COMP_CWORD -eq 2 ]]; then\n"
    << "      words=$top\n"
    << "    elif [[ $COMP_CWORD -eq 3 ]]; then\n"
    << "      words=$(_morvend_subs \"$sub\")\n"
    << "    fi\n"
    << "  elif [[ $COMP_CWORD -eq 2 && $cur != -* ]]; then\n"
    << "    words=$(_morvend_subs \"$cmd\")\n"
    << "  elif [[ $cur == -* ]]; then\n"
    << "    case \"$cmd $sub\" in\n";
  // Flag sets keyed 'cmd sub' are tried first against the typed pair.
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') != std::string::npos)
      s << "      \"" << key << "\") words=\"" << joined(flags) << "\" ;;\n";
  }
  s << "    esac\n"
    << "    if [[ -z $words ]]; then\n"
    << "      case $cmd in\n";
  // The command-wide flag sets apply only when no sub-command entry filled words.
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') == std::string::npos)
      s << "        " << key << ") words=\"" << joined(flags) << "\" ;;\n";
  }
  // When no words are found, -o default lets bash fall back to file names. help turns that off.
  s << "      esac\n"
    << "    fi\n"
    << "  fi\n"
    << "  if [[ -n $words ]]; then\n"
    << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
    << "  else\n"
    << "    COMPREPLY=()\n"
    << "  fi\n"
    << "}\n"
    << "complete -o default -F _morvend morvend\n";
  return s.str();
}

// zsh: 'word:description' entries for _describe.
std::string zshList(const std::set<std::string>& words, const Descriptions& d,
                    const std::string& prefix) {
  // Each entry is wrapped in single quotes, which is why firstSentence removes apostrophes from
  // descriptions.
  std::string out;
  for (const auto& [w, text] : described(words, d, prefix)) out += " '" + w + ":" + text + "'";
  return out;
}

std::string zsh(const Grammar& g, const Descriptions& d) {
  std::ostringstream s;
  s << "#compdef morvend\n# zsh completion for morvend (generated from its usage texts)\n"
    << "_morvend_subs() {\n"
    << "  local -a w\n"
    << "  case $1 in\n";
  // The '*) return 1' case makes '_morvend_subs $cmd && return' fall through to flags and files
  // for commands without sub-commands.
  for (const auto& [cmd, subs] : g.subs)
    s << "    " << cmd << ") w=(" << zshList(subs, d, cmd + " ") << ") ;;\n";
  s << "    *) return 1 ;;\n  esac\n"
    << "  _describe -t subcommands \"$1 sub-command\" w\n"
    << "}\n"
    << "_morvend() {\n"
    << "  local cmd=${words[2]} sub=${words[3]}\n"
    << "  local -a top\n"
    << "  top=(" << zshList(g.commands, d, "") << ")\n"
    << "  if (( CURRENT == 2 )); then\n"
    << "    _describe -t commands 'morvend command' top\n    return\n  fi\n"
    << "  if [[ $cmd == help ]]; then\n"
    << "    if (( CURRENT == 3 )); then _describe -t commands 'command' top; fi\n"
    << "    if (( CURRENT == 4 )); then _morvend_subs $sub; fi\n"
    << "    return\n  fi\n"
    << "  if (( CURRENT == 3 )) && [[ ${words[CURRENT]} != -* ]]; then\n"
    << "    _morvend_subs $cmd && return\n  fi\n"
    << "  if [[ ${words[CURRENT]} == -* ]]; then\n"
    << "    case \"$cmd $sub\" in\n";
  // Same order as bash: the 'cmd sub' flag set first, then the command's own.
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') != std::string::npos)
      s << "      \"" << key << "\") compadd -- " << joined(flags) << "; return ;;\n";
  }
  s << "    esac\n    case $cmd in\n";
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') == std::string::npos)
      s << "      " << key << ") compadd -- " << joined(flags) << "; return ;;\n";
  }
  // Anything else completes file names.
  s << "    esac\n  fi\n  _files\n}\n_morvend \"$@\"\n";
  return s.str();
}

std::string fishLines(const std::string& cond, const std::set<std::string>& words,
                      const Descriptions& d, const std::string& prefix) {
  // -f stops fish from offering files beside these words, and -d is added only for a non-empty
  // description.
  std::string out;
  for (const auto& [w, text] : described(words, d, prefix)) {
    out += "complete -c morvend -f -n '" + cond + "' -a " + w;
    if (!text.empty()) out += " -d '" + text + "'";
    out += "\n";
  }
  return out;
}

std::string fish(const Grammar& g, const Descriptions& d) {
  std::ostringstream s;
  s << "# fish completion for morvend (generated from its usage texts)\n"
    << fishLines("__fish_use_subcommand", g.commands, d, "")
    << fishLines("__fish_seen_subcommand_from help; and test (count (commandline -opc)) -eq 2",
                 g.commands, d, "");
  // Sub-commands are offered when exactly two tokens precede the cursor (morvend and the command),
  // or three after help.
  for (const auto& [cmd, subs] : g.subs) {
    s << fishLines(
             "__fish_seen_subcommand_from " + cmd + "; and test (count (commandline -opc)) -eq 2",
             subs, d, cmd + " ")
      << fishLines("__fish_seen_subcommand_from help; and __fish_seen_subcommand_from " + cmd +
                       "; and test (count (commandline -opc)) -eq 3",
                   subs, d, cmd + " ");
  }
  for (const auto& [key, flags] : g.flags) {
    auto sp = key.find(' ');
    std::string cond = sp == std::string::npos
                           ? "__fish_seen_subcommand_from " + key
                           : "__fish_seen_subcommand_from " + key.substr(0, sp) +
                                 "; and __fish_seen_subcommand_from " + key.substr(sp + 1);
    // -l takes the flag without its first two characters, so each flag is expected to start with
    // '--'. A flag with a 'cmd sub' key needs both words seen.
    for (const auto& f : flags)
      s << "complete -c morvend -n '" << cond << "' -l " << f.substr(2) << "\n";
  }
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Takes two or three arguments; anything else exits 2 with the usage.
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: gen_completions USAGE_TEXTS OUT_DIR [MANUAL]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream texts;
  texts << in.rdbuf();
  Grammar g = morvend_tools::readUsage(texts.str());
  Descriptions d;
  // Without a manual every description stays empty, and the zsh and fish outputs still list all
  // words.
  if (argc == 4) {
    std::ifstream manual(argv[3]);
    std::stringstream md;
    md << manual.rdbuf();
    d = readManual(md.str());
  }
  std::string dir = argv[2];
  std::ofstream(dir + "/morvend.bash") << bash(g);
  std::ofstream(dir + "/_morvend") << zsh(g, d);
  std::ofstream(dir + "/morvend.fish") << fish(g, d);
  return 0;
}
