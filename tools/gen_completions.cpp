// gen_completions USAGE_TEXTS OUT_DIR: writes morvend.bash, _morvend (zsh) and
// morvend.fish from the program's usage texts.
#include <fstream>
#include <iostream>
#include <sstream>

#include "usage_grammar.hpp"

using morvend_tools::Grammar;

namespace {

std::string joined(const std::set<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string bash(const Grammar& g) {
  std::ostringstream s;
  s << "# bash completion for morvend (generated from its usage texts)\n"
    << "_morvend() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} cmd=${COMP_WORDS[1]} sub=${COMP_WORDS[2]}\n"
    << "  local words=\"\"\n"
    << "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
    << "    words=\"" << joined(g.commands) << "\"\n"
    << "  elif [[ $COMP_CWORD -eq 2 && $cur != -* ]]; then\n"
    << "    case $cmd in\n";
  for (const auto& [cmd, subs] : g.subs) s << "      " << cmd << ") words=\"" << joined(subs) << "\" ;;\n";
  s << "    esac\n"
    << "  elif [[ $cur == -* ]]; then\n"
    << "    case \"$cmd $sub\" in\n";
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') != std::string::npos) s << "      \"" << key << "\") words=\"" << joined(flags) << "\" ;;\n";
  }
  s << "    esac\n"
    << "    if [[ -z $words ]]; then\n"
    << "      case $cmd in\n";
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') == std::string::npos) s << "        " << key << ") words=\"" << joined(flags) << "\" ;;\n";
  }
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

std::string zsh(const Grammar& g) {
  std::ostringstream s;
  s << "#compdef morvend\n# zsh completion for morvend (generated from its usage texts)\n"
    << "_morvend() {\n"
    << "  local cmd=${words[2]} sub=${words[3]}\n"
    << "  if (( CURRENT == 2 )); then\n"
    << "    compadd -- " << joined(g.commands) << "\n    return\n  fi\n"
    << "  if (( CURRENT == 3 )) && [[ ${words[CURRENT]} != -* ]]; then\n"
    << "    case $cmd in\n";
  for (const auto& [cmd, subs] : g.subs) s << "      " << cmd << ") compadd -- " << joined(subs) << "; return ;;\n";
  s << "    esac\n  fi\n"
    << "  if [[ ${words[CURRENT]} == -* ]]; then\n"
    << "    case \"$cmd $sub\" in\n";
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') != std::string::npos) s << "      \"" << key << "\") compadd -- " << joined(flags) << "; return ;;\n";
  }
  s << "    esac\n    case $cmd in\n";
  for (const auto& [key, flags] : g.flags) {
    if (key.find(' ') == std::string::npos) s << "      " << key << ") compadd -- " << joined(flags) << "; return ;;\n";
  }
  s << "    esac\n  fi\n  _files\n}\n_morvend \"$@\"\n";
  return s.str();
}

std::string fish(const Grammar& g) {
  std::ostringstream s;
  s << "# fish completion for morvend (generated from its usage texts)\n"
    << "complete -c morvend -f -n '__fish_use_subcommand' -a '" << joined(g.commands) << "'\n";
  for (const auto& [cmd, subs] : g.subs) {
    s << "complete -c morvend -f -n '__fish_seen_subcommand_from " << cmd << "; and test (count (commandline -opc)) -eq 2' -a '"
      << joined(subs) << "'\n";
  }
  for (const auto& [key, flags] : g.flags) {
    auto sp = key.find(' ');
    std::string cond = sp == std::string::npos
                           ? "__fish_seen_subcommand_from " + key
                           : "__fish_seen_subcommand_from " + key.substr(0, sp) + "; and __fish_seen_subcommand_from " + key.substr(sp + 1);
    for (const auto& f : flags) s << "complete -c morvend -n '" << cond << "' -l " << f.substr(2) << "\n";
  }
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_completions USAGE_TEXTS OUT_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream texts;
  texts << in.rdbuf();
  Grammar g = morvend_tools::readUsage(texts.str());
  std::string dir = argv[2];
  std::ofstream(dir + "/morvend.bash") << bash(g);
  std::ofstream(dir + "/_morvend") << zsh(g);
  std::ofstream(dir + "/morvend.fish") << fish(g);
  return 0;
}
