// Package hostrec holds the host's records that the start-up benchmark's host answers with
// and its Go client decodes: the same names and shapes the cf host uses.
package hostrec

// Organization is the reply of GetCurrentOrg.
type Organization struct {
	OrganizationFields
}

// OrganizationFields are the members of an org.
type OrganizationFields struct {
	Guid string
	Name string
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
