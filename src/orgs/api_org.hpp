/*
 * Declares the portal's records for an organisation, a project, a member, an invitation and an
 * invite result as plain structs. Each struct has a constexpr fields() tuple that pairs a JSON key
 * with a member pointer, so one table describes how a record maps to JSON. The keys match the
 * member names. Two text helpers that describe an organisation are declared at the end.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/clock.hpp"
#include "cli/json.hpp"
#include "portal/quota_words.hpp"

namespace morvend {

// One project of an organisation as the organisation's record lists it.
struct apiOrgProject {
  std::string name;
  std::string repo;
  // The project's own limits, in the same Quota form as the organisation's.
  Quota quotas;
  std::map<std::string, bool> permissions;
  int64_t members = 0;

  static constexpr auto fields() {
    return std::tuple{
        field("name", &apiOrgProject::name),
        field("repo", &apiOrgProject::repo),
        field("quotas", &apiOrgProject::quotas),
        field("permissions", &apiOrgProject::permissions),
        field("members", &apiOrgProject::members),
    };
  }
};

struct apiOrgMember {
  std::string login;
  std::string role;
  std::string added_by;
  std::string added_at;
  std::vector<std::string> projects;

  static constexpr auto fields() {
    return std::tuple{
        field("login", &apiOrgMember::login),       field("role", &apiOrgMember::role),
        field("added_by", &apiOrgMember::added_by), field("added_at", &apiOrgMember::added_at),
        field("projects", &apiOrgMember::projects),
    };
  }
};

// The portal's record of an organisation. `members` stays empty (not an
// empty list) when the caller may not see the people.
struct apiOrg {
  std::string name;
  std::string display_name;
  Quota quotas;
  // The part of each quota already split among the organisation's projects; printOrgQuota shows it
  // as the projects figure next to each limit.
  Quota split;
  // Current use by class, then by measure. printOrgQuota reads the runner and test classes and
  // their vms, ram_mb, disk_gb and cores counts, with RAM in MB.
  std::map<std::string, std::map<std::string, int64_t>> quota_use;
  bool allow_vlans = false;
  bool allow_internet = false;
  bool allow_nin = false;
  std::string support_access;
  std::optional<std::string> support_until;
  std::string role;
  bool manage = false;
  std::vector<apiOrgProject> projects;
  // listMembers treats an absent list as no right to see the people and exits 1, while an empty
  // list prints nothing.
  std::optional<std::vector<apiOrgMember>> members;

  static constexpr auto fields() {
    return std::tuple{
        field("name", &apiOrg::name),
        field("display_name", &apiOrg::display_name),
        field("quotas", &apiOrg::quotas),
        field("split", &apiOrg::split),
        field("quota_use", &apiOrg::quota_use),
        field("allow_vlans", &apiOrg::allow_vlans),
        field("allow_internet", &apiOrg::allow_internet),
        field("allow_nin", &apiOrg::allow_nin),
        field("support_access", &apiOrg::support_access),
        field("support_until", &apiOrg::support_until),
        field("role", &apiOrg::role),
        field("manage", &apiOrg::manage),
        field("projects", &apiOrg::projects),
        field("members", &apiOrg::members),
    };
  }
};

struct apiInvitation {
  // Listed as #id, and passed back as text to orgs invitations revoke.
  int64_t id = 0;
  std::string role;
  std::string email;
  std::vector<std::string> projects;
  std::string invited_by;
  std::string created_at;
  // stateText adds the accepting login, and adds a not-mailed note only to a pending invitation
  // that was not mailed.
  std::string state;
  bool mailed = false;
  std::string accepted_by;

  static constexpr auto fields() {
    return std::tuple{
        field("id", &apiInvitation::id),
        field("role", &apiInvitation::role),
        field("email", &apiInvitation::email),
        field("projects", &apiInvitation::projects),
        field("invited_by", &apiInvitation::invited_by),
        field("created_at", &apiInvitation::created_at),
        field("state", &apiInvitation::state),
        field("mailed", &apiInvitation::mailed),
        field("accepted_by", &apiInvitation::accepted_by),
    };
  }
};

struct apiInviteResult {
  std::string link;
  // When false, orgsInvite shows mail_error instead of the sent message; the link is printed
  // either way.
  bool mailed = false;
  std::string mail_error;

  static constexpr auto fields() {
    return std::tuple{
        field("link", &apiInviteResult::link),
        field("mailed", &apiInviteResult::mailed),
        field("mail_error", &apiInviteResult::mail_error),
    };
  }
};

// "vlans, internet": the permissions the organisation holds, or "-".
std::string perms(const apiOrg& org);

// Whether the portal's support staff read its runs, in words; a standing
// grant shows its end in local time.
std::string support(Clock& clock, const apiOrg& org);

}  // namespace morvend
