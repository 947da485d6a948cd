/*
 * Turns the XML text of one POM into a Pom value without looking anything up. parsePom checks the
 * document and the parts a module cannot do without, and the helpers above it each translate one
 * kind of element. The project and its profiles go through the same dependency and property
 * readers, so both levels come out in the same shape and document order. pugixml answers a lookup
 * on a missing node with another null node, so absent sections become empty lists without tests.
 */
#include "resolver/Pom.hpp"

#include <pugixml.hpp>

#include "resolver/Cache.hpp"
#include "resolver/Xml.hpp"

namespace resolver {

namespace {

std::string text(const pugi::xml_node& node, const char* name) { return xml::childText(node, name); }

PomDependency dependency(const pugi::xml_node& node) {
  PomDependency d;
  d.group = text(node, "groupId");
  d.artifact = text(node, "artifactId");
  d.version = text(node, "version");
  d.scope = text(node, "scope");
  d.type = text(node, "type");
  d.classifier = text(node, "classifier");
  // Kept as text rather than turned into a bool, because nothing is interpolated yet and the value
  // may still be a property reference.
  d.optional = text(node, "optional");
  for (pugi::xml_node e : node.child("exclusions").children("exclusion"))
    d.exclusions.push_back(Exclusion{text(e, "groupId"), text(e, "artifactId")});
  return d;
}

std::vector<PomDependency> dependencies(const pugi::xml_node& parent) {
  std::vector<PomDependency> out;
  for (pugi::xml_node d : parent.child("dependencies").children("dependency")) out.push_back(dependency(d));
  return out;
}

std::vector<std::pair<std::string, std::string>> properties(const pugi::xml_node& node) {
  std::vector<std::pair<std::string, std::string>> out;
  // The element name is the key: <a.version>1.2</a.version> gives {"a.version", "1.2"}. Comments
  // between the elements are skipped, and a repeated name keeps all its entries in document order.
  for (pugi::xml_node p : node.child("properties").children())
    if (p.type() == pugi::node_element) out.emplace_back(p.name(), xml::trim(p.text().get()));
  return out;
}

Profile profile(const pugi::xml_node& node) {
  Profile p;
  p.id = text(node, "id");
  pugi::xml_node activation = node.child("activation");
  if (activation) {
    p.activeByDefault = text(activation, "activeByDefault") == "true";
    for (pugi::xml_node c : activation.children()) {
      if (c.type() != pugi::node_element) continue;
      std::string_view name = c.name();
      if (name == "property") {
        PropertyCondition pc;
        pc.name = text(c, "name");
        // Tells a condition on the name alone from one whose <value> is present but empty; the
        // text is empty in both cases.
        pc.hasValue = static_cast<bool>(c.child("value"));
        pc.value = text(c, "value");
        p.properties.push_back(pc);
      } else if (name == "os") {
        p.os = OsCondition{text(c, "name"), text(c, "family"), text(c, "arch"), text(c, "version")};
      } else if (name == "jdk") {
        p.jdk = xml::trim(c.text().get());
      } else if (name == "file") {
        // Only the presence of the condition is recorded; its paths are not read.
        p.unsupportedCondition = true;
      }
    }
  }
  p.propertyValues = properties(node);
  p.dependencies = dependencies(node);
  p.management = dependencies(node.child("dependencyManagement"));
  return p;
}

}  // namespace

Pom parsePom(std::string_view content, const std::string& source) {
  pugi::xml_document doc;
  xml::parse(doc, content, "POM " + source);
  pugi::xml_node project = doc.child("project");
  if (!project) throw ResolutionError("Malformed POM " + source + ": no <project> element");
  Pom pom;
  if (pugi::xml_node parent = project.child("parent")) {
    // All three parts are required, unlike those of <relocation> below, whose fields may stay
    // empty.
    pom.parent = Coordinates{text(parent, "groupId"), text(parent, "artifactId"), text(parent, "version")};
    if (pom.parent->group.empty() || pom.parent->artifact.empty() || pom.parent->version.empty())
      throw ResolutionError("Malformed POM " + source + ": <parent> needs a groupId, an artifactId and a version");
  }
  // The group and the version may be empty here, but the artifact may not: the check below rejects
  // a POM without one.
  pom.group = text(project, "groupId");
  pom.artifact = text(project, "artifactId");
  pom.version = text(project, "version");
  if (project.child("packaging")) pom.packaging = text(project, "packaging");
  if (pom.artifact.empty()) throw ResolutionError("Malformed POM " + source + ": no <artifactId>");
  pom.properties = properties(project);
  pom.dependencies = dependencies(project);
  pom.management = dependencies(project.child("dependencyManagement"));
  for (pugi::xml_node p : project.child("profiles").children("profile")) pom.profiles.push_back(profile(p));
  if (pugi::xml_node r = project.child("distributionManagement").child("relocation"))
    pom.relocation = Coordinates{text(r, "groupId"), text(r, "artifactId"), text(r, "version")};
  return pom;
}

}  // namespace resolver
