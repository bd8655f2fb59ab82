// Package hostrecords declares the cf host's records exactly as the host declares them, once
// for the end-to-end suite, the gob vectors and the start-up benchmark. Gob matches struct
// fields by name and sends a struct's name without its package, so these types decode what
// the plug-in sends and encode what the host answers, byte for byte as the real host would.
package hostrecords

import "encoding/gob"

// VersionType is the host's version record.
type VersionType struct {
	Major int
	Minor int
	Build int
}

// Usage is the usage text and options map of one plug-in command.
type Usage struct {
	Usage   string
	Options map[string]string
}

// Command is one command that a plug-in registers with the host.
type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

// PluginMetadata is what the plug-in sends with SetPluginMetadata.
type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

// Organization is the reply of GetCurrentOrg; the embedded record travels as a field.
type Organization struct {
	OrganizationFields
}

// OrganizationFields are the members of an org.
type OrganizationFields struct {
	Guid            string
	Name            string
	QuotaDefinition QuotaFields
}

// QuotaFields is an org's quota definition.
type QuotaFields struct {
	Guid                    string
	Name                    string
	MemoryLimit             int64
	InstanceMemoryLimit     int64
	RoutesLimit             int
	ServicesLimit           int
	NonBasicServicesAllowed bool
}

// Space is the reply of GetCurrentSpace.
type Space struct {
	SpaceFields
}

// SpaceFields are the members of a space.
type SpaceFields struct {
	Guid string
	Name string
}

// GetSpace_Model is the reply of GetSpace.
type GetSpace_Model struct {
	GetSpaces_Model
	Organization     GetSpace_Orgs
	Applications     []GetSpace_Apps
	ServiceInstances []GetSpace_ServiceInstance
	Domains          []GetSpace_Domains
	SecurityGroups   []GetSpace_SecurityGroup
	SpaceQuota       GetSpace_SpaceQuota
}

// GetSpaces_Model is the embedded identity of a space.
type GetSpaces_Model struct {
	Guid string
	Name string
}

// GetSpace_Orgs is the org that owns a space.
type GetSpace_Orgs struct {
	Guid string
	Name string
}

// GetSpace_Apps is one application in a space.
type GetSpace_Apps struct {
	Name string
	Guid string
}

// GetSpace_ServiceInstance is one service instance in a space.
type GetSpace_ServiceInstance struct {
	Guid string
	Name string
}

// GetSpace_Domains is one domain visible in a space.
type GetSpace_Domains struct {
	Guid                   string
	Name                   string
	OwningOrganizationGuid string
	Shared                 bool
}

// GetSpace_SecurityGroup is one security group; its rules are free-form JSON-like maps.
type GetSpace_SecurityGroup struct {
	Name  string
	Guid  string
	Rules []map[string]interface{}
}

// GetSpace_SpaceQuota is a space's quota.
type GetSpace_SpaceQuota struct {
	Guid                    string
	Name                    string
	MemoryLimit             int64
	InstanceMemoryLimit     int64
	RoutesLimit             int
	ServicesLimit           int
	NonBasicServicesAllowed bool
}

func init() {
	// Values nested inside interface{} must be registered to travel; the basic kinds
	// (string, bool, float64, int, ...) are registered by gob itself.
	gob.Register(map[string]interface{}{})
	gob.Register([]interface{}{})
}
